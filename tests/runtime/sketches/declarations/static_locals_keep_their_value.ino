int next() {
  static int calls = 0;
  calls++;
  return calls;
}
void loop() {
  static unsigned long runs;
  Serial.println(next() + next());
}
// loops: 2
// expect: 3
// expect: 7
