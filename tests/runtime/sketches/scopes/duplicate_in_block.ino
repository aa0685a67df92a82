void loop() {
  int a = 1;
  int a = 2;
}
// expect error: Line 3: 'a' is already declared in this block
