void setup() {
  for (int i = 0; i < 3; i++) {
    int seen;
    Serial.println("" + seen);
    seen = i;
  }
}
// expect: undefined
// expect: undefined
// expect: undefined
