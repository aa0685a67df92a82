void loop() {
  void inner() {
  }
  int after = 1;
}
// expect error: Line 4: nested function declarations are not supported
