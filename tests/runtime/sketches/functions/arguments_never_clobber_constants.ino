// k keeps its constant right after its one parameter, where extra arguments land.
int k(int a) { return 7; }
void setup() {
  Serial.println(k(1));
  Serial.println(k(1, 2));
  Serial.println(k(1));
  unknown(5, 6);
  Serial.println(k(0));
  Serial.println(millis(8, 9) + k(0));
}
// expect: 7
// expect: 7
// expect: 7
// expect: [sim] 'unknown' is not simulated — calls are no-ops.
// expect: 7
// expect: 7
