void loop() {
  5 = 3;
}
// expect error: Line 2: invalid assignment target
