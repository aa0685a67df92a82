void loop() {
  long i = 0;
  while (true) { i++; }
}
// expect error: Step limit exceeded inside a loop with no delay() — check for an infinite loop.
