int count;
void setup() {
  Serial.println("" + count);        // expect: undefined
  count++;
  Serial.println("" + count);        // expect: NaN
  int local;
  Serial.println(local + 1);    // expect: NaN
  Serial.println(null + 1);     // expect: 1
  Serial.println(true + 1);     // expect: 2
}
