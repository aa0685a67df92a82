void loop() {
  int x = 1;
  x <<= 2;
}
// expect error: Line 3: unexpected token '='
