void setup() {
  Serial.println("5" - 2);      // expect: 3
  Serial.println("5" + 2);      // expect: 52
  Serial.println("5" * "2");    // expect: 10
  Serial.println(" 12 " * 1);   // expect: 12
  Serial.println("1e3" * 1);    // expect: 1000
  Serial.println("0x1F" * 1);   // expect: 31
  Serial.println("0b101" - 0);  // expect: 5
  Serial.println("12abc" * 1);  // expect: NaN
  Serial.println("-0x10" * 1);  // expect: NaN
  Serial.println("" * 1);       // expect: 0
  Serial.println("-Infinity" * 1); // expect: -Infinity
  Serial.println(+"7");         // expect: 7
  Serial.println(-"7");         // expect: -7
  Serial.println(!"0");         // expect: false
  Serial.println(!"");          // expect: true
  Serial.println(!0.0);         // expect: true
}
