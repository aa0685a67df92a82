int fib(int n) {
  if (n < 2) { return n; }
  return fib(n - 1) + fib(n - 2);
}
int add(int a, int b) { return a + b; }
void nothing() { }
void setup() {
  Serial.println(fib(20));      // expect: 6765
  Serial.println(add(2));       // expect: NaN
  Serial.println(add(2, 3, 4)); // expect: 5
  Serial.println("" + nothing());    // expect: undefined
  Serial.println(later(4));     // expect: 8
  int v = 3;
  v = later(v);
  Serial.println(v);            // expect: 6
  v = later(v) + v;
  Serial.println(v);            // expect: 18
  int w = later(w0(v));
  Serial.println(w);            // expect: 38
}
int w0(int v) { return v + 1; }
int later(int v) { return v * 2; }
