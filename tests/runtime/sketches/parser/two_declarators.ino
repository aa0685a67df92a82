int a = 1, b = 2, c;
unsigned long first = 10UL, second;
void setup() {
  int x = a + b, y = x * 2;
  Serial.println(x);
  Serial.println(y);
  Serial.println("" + c);
  for (int i = 0, j = 10; i < j; i += 4) {
    Serial.println(i + j);
  }
  Serial.println(first);
}
// expect: 3
// expect: 6
// expect: undefined
// expect: 10
// expect: 14
// expect: 18
// expect: 10
