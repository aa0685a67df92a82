int total = 0;
void loop() {
  int local = 0;
  local++;
  total++;
  Serial.println(local + " " + total);
}
// loops: 3
// expect: 1 1
// expect: 1 2
// expect: 1 3
