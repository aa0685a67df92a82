void loop() {
  if (true) int y = 1;
}
// expect error: Line 2: a declaration as the branch of an if needs braces around it
