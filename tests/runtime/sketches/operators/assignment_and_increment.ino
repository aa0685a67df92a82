String x = "5";
void setup() {
  int y = x++;
  Serial.println(y);            // expect: 5
  Serial.println(x);            // expect: 6
  int a;
  int b;
  a = b = 4;
  Serial.println(a + b);        // expect: 8
  String t = "ab";
  t += "cd";
  Serial.println(t);            // expect: abcd
  int n = 10;
  n -= 3; n *= 2; n /= 4; n %= 2;
  Serial.println(n);            // expect: 1.5
  int m = 1;
  Serial.println(++m + m++);    // expect: 4
  Serial.println(m);            // expect: 3
  Serial.println(m--);          // expect: 3
  Serial.println(--m);          // expect: 1
  int p = 2;
  p = p++;
  Serial.println(p);            // expect: 2
  int q = 1;
  q += (q = 10);
  Serial.println(q);            // expect: 11
}
