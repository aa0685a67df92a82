void loop() {
  Serial.println("before");
  return;
  Serial.println("after");
}
// expect: before
