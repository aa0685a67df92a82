int x = 1;
void show(int HIGH) { Serial.println(HIGH); }
void setup() {
  int x = 2;
  {
    int x = 3;
    Serial.println(x);          // expect: 3
  }
  Serial.println(x);            // expect: 2
  show(7);                      // expect: 7
  for (int x = 10; x < 11; x++) { Serial.println(x); } // expect: 10
  Serial.println(x);            // expect: 2
}
