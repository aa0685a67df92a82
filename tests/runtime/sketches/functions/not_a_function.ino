void loop() {
  Serial.available();
}
// expect error: Line 2: 'Serial.available' is not a function (it is undefined)
