void setup() {
  Serial.println(1 << 31);      // expect: -2147483648
  Serial.println(1 << 33);      // expect: 2
  Serial.println(1 << 32);      // expect: 1
  Serial.println(-1 >> 1);      // expect: -1
  Serial.println(2.7 | 0);      // expect: 2
  Serial.println(4294967301 | 0); // expect: 5
  Serial.println(6 & 3);        // expect: 2
  Serial.println(6 ^ 3);        // expect: 5
  Serial.println(-2.7 | 0);     // expect: -2
  Serial.println((0 / 0) | 0);  // expect: 0
  Serial.println(1 << 2 < 5);   // expect: true
}
