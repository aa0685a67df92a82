int v = 1;
void bump(int &x) { x = x + 1; }
void setup() {
  &v = 5;
  Serial.println(v);            // expect: 5
  (&v)++;
  Serial.println(&v);           // expect: 6
  bump(v);
  Serial.println(v);            // expect: 6
}
