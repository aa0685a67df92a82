void loop() {
  int d = 3;
  Serial.println("start");
  int delay = 5;
  Serial.println(delay);
}
// expect: start
// expect: 5
