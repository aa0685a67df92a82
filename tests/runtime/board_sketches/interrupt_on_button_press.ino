volatile int presses = 0;
void onPress() { presses++; }
void setup() {
  pinMode(2, INPUT);
  attachInterrupt(digitalPinToInterrupt(2), onPress, RISING);
}
void loop() {
  static int shown = 0;
  if (presses != shown) {
    shown = presses;
    Serial.println("presses: " + String(presses));
  }
  delay(50);
}
// ticks: 100 12
// at 300: pin D2=3.3
// at 500: pin D2=0
// at 700: pin D2=3.3
// expect: presses: 1
// expect: presses: 2
