void setup() {
  Wire.begin();
  Wire.write(1);
  count = 0;
}
void loop() {
  count++;
  Serial.println(count);
}
// loops: 2
// expect: [sim] 'Wire' is not simulated — calls are no-ops.
// expect: 1
// expect: 2
