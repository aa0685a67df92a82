int blinks = 0;
void blink() {
  delay(500);
  blinks++;
  delay(500);
}
void loop() {
  blink();
  Serial.println(blinks);
}
// expect: [pause 500]
// expect: [pause 500]
// expect: 1
