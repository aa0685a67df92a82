void loop() {
  int x = 0;
  while (x);
}
// expect error: Line 3: unexpected token ';'
