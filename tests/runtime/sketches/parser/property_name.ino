void loop() {
  Serial.(1);
}
// expect error: Line 2: expected a property name after '.'
