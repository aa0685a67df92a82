int classify(int n) {
  if (n == 0) { return 0; }
  else if (n == 1) { return 10; }
  else if (n == 2) { return 20; }
  else { return -1; }
}
void setup() {
  Serial.println(classify(0));
  Serial.println(classify(2));
  Serial.println(classify(7));
}
// expect: 0
// expect: 20
// expect: -1
