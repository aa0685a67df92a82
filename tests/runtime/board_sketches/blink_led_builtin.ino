void setup() { pinMode(LED_BUILTIN, OUTPUT); }
void loop() {
  digitalWrite(LED_BUILTIN, HIGH);
  delay(1000);
  digitalWrite(LED_BUILTIN, LOW);
  delay(1000);
}
// ticks: 100 25
// expect drive 100: D13=3.3
// expect drive 1100: D13=0
// expect drive 2200: D13=3.3
