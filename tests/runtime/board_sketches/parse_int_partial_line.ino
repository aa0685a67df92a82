void loop() {
  if (Serial.available() > 0) {
    int n = Serial.parseInt();
    Serial.println(n * 2);
    while (Serial.available() > 0 && Serial.peek() != '1' && !isDigit(Serial.peek())) Serial.read();
  }
  delay(10);
}
// ticks: 100 10
// at 200: serial 12
// at 400: serial 34\n
// at 600: serial x-5,7\n
// expect: 24
// expect: 68
// expect: -10
// expect: 14
