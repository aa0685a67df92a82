void setup() {
  Serial.println("" + int(3.7));
}
// expect: [sim] 'int' is not simulated — calls are no-ops.
// expect: undefined
