int twice(int v) { return v * 2; }
void loop() {
  int a = 5;
  Serial.println(twice(a) + " then " + twice(delay(10)));
  Serial.println(a);
}
// expect: [pause 10]
// expect: 10 then NaN
// expect: 5
