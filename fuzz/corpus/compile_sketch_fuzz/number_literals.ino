void setup() {
  Serial.println(1000UL);       // expect: 1000
  Serial.println(0x1F);         // expect: 31
  Serial.println(0xFFUL);       // expect: 255
  Serial.println(010);          // expect: 10
  Serial.println(.5);           // expect: 0.5
  Serial.println(5.);           // expect: 5
  Serial.println(1.5f);         // expect: 1.5
  Serial.println(0xff);         // expect: 255
  Serial.println(1x5);          // expect: NaN
}
