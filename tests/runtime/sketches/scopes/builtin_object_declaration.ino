Serial2Like other;
HardwareSerial Serial(1);
void setup() {
  Serial.println("still the built-in");
}
// expect: still the built-in
