void setup() {
  Serial.println(7 / 2);        // expect: 3.5
  Serial.println(-7 % 3);       // expect: -1
  Serial.println(7.5 % 2);      // expect: 1.5
  Serial.println(5 % 0);        // expect: NaN
  Serial.println(5 % (1 / 0));  // expect: 5
  Serial.println(-6 % 3);       // expect: 0
  Serial.println(2 - 3 - 4);    // expect: -5
  Serial.println(2 + 3 * 4);    // expect: 14
  Serial.println((2 + 3) * 4);  // expect: 20
  Serial.println(undefined + 1); // expect: NaN
}
