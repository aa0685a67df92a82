void setup() {
  int n = 0;
  while (n < 3) { n++; }
  Serial.println(n);            // expect: 3
  if (n == 3) Serial.println("three"); else Serial.println("other"); // expect: three
  if (n > 5) { Serial.println("big"); } else if (n > 2) { Serial.println("mid"); } // expect: mid
  int sum = 0;
  for (int i = 0; i < 5; i++) { sum += i; }
  Serial.println(sum);          // expect: 10
  int j = 0;
  for (;;) { j++; if (j == 4) { return; } }
}
