void loop() {
  unsigned long start = 0;
  int n = 0;
  while (n < 1000000) { n++; }
  Serial.println("never");
}
// expect error: Step limit exceeded inside a loop with no delay() — check for an infinite loop.
