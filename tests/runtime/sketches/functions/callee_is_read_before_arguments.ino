int first(int v) { return v + 1; }
int second(int v) { return v + 2; }
int swapFirst() { first = second; return 10; }
void setup() {
  Serial.println(first(swapFirst()));
  Serial.println(first(0));
}
// expect: 11
// expect: 2
