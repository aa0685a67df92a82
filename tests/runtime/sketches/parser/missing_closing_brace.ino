void loop() {
  int x = 1;
// expect error: Line 4: unterminated block — missing '}'
