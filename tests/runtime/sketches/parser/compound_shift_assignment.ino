void setup() {
  int x = 1;
  x <<= 3;
  Serial.println(x);
  x >>= 1;
  Serial.println(x);
  x |= 1;
  Serial.println(x);
  x &= 6;
  Serial.println(x);
  x ^= 5;
  Serial.println(x);
  Serial.println(~x);
}
// expect: 8
// expect: 4
// expect: 5
// expect: 4
// expect: 1
// expect: -2
