void loop() {
  if (true) {
    int inner = 1;
  }
  Serial.println(inner);
}
// expect error: Line 5: 'inner' is not declared in this scope
