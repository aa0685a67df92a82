void blink() {
  delay(500);
  delay(500);
}
void loop() {
  blink();
  Serial.println("no pause");
}
// expect: [sim] delay() inside a helper function does not pause — only setup()/loop() bodies do.
// expect: no pause
