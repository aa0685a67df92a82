void spin(int n) { for (int i = 0; i < n; i++) { } }
void loop() {
  spin(100000);
  Serial.println("half");
  for (int i = 0; i < 100001; i++) { }
}
// expect: half
// expect error: Step limit exceeded inside a loop with no delay() — check for an infinite loop.
