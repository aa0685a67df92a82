void setup() {
  Serial.println(3);            // expect: 3
  Serial.println(3.5);          // expect: 3.5
  Serial.println(1.0);          // expect: 1
  Serial.println(2.50);         // expect: 2.5
  Serial.println(0.1 + 0.2);    // expect: 0.30000000000000004
  Serial.println(1 / 3.0);      // expect: 0.3333333333333333
  Serial.println(1000000000000000000000.0); // expect: 1e+21
  Serial.println(100000000000000000000.0);  // expect: 100000000000000000000
  Serial.println(0.000001);     // expect: 0.000001
  Serial.println(0.0000001);    // expect: 1e-7
  Serial.println(0.00000015);   // expect: 1.5e-7
  Serial.println(12300000000000000000000.0); // expect: 1.23e+22
  Serial.println(-0.0);         // expect: 0
  Serial.println(-2.25);        // expect: -2.25
  Serial.println(1 / 0);        // expect: Infinity
  Serial.println(-1 / 0);       // expect: -Infinity
  Serial.println(0 / 0);        // expect: NaN
}
