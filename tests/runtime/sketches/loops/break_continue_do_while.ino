void setup() {
  int i = 0;
  do {
    i++;
    if (i == 2) continue;
    if (i == 4) break;
    Serial.println(i);
  } while (i < 10);
  int n = 10;
  do n++; while (n < 5);
  Serial.println(n);
  while (true) {
    if (++n > 12) break;
  }
  Serial.println(n);
  for (;;) { break; }
  Serial.println("out");
}
// expect: 1
// expect: 3
// expect: 11
// expect: 13
// expect: out
