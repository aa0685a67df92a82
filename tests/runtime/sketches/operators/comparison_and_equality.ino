void setup() {
  Serial.println("10" < "9");   // expect: true
  Serial.println("10" < 9);     // expect: false
  Serial.println("b" < "a");    // expect: false
  Serial.println("ab" < "abc"); // expect: true
  Serial.println((0 / 0) <= 1); // expect: false
  Serial.println((0 / 0) >= 1); // expect: false
  Serial.println(2 >= 2);       // expect: true
  Serial.println("1" == 1);     // expect: true
  Serial.println(true == "1");  // expect: true
  Serial.println("" == 0);      // expect: true
  Serial.println(null == 0);    // expect: false
  Serial.println(null == undefined); // expect: true
  Serial.println((0 / 0) == (0 / 0)); // expect: false
  Serial.println(0 == -0.0);    // expect: true
  Serial.println("a" != "a");   // expect: false
  Serial.println(Serial == Serial); // expect: true
}
