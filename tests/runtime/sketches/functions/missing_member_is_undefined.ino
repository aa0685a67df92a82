void loop() {
  Serial.println("" + Serial.foo);
  int n = 5;
  Serial.println("" + n.field);
  Serial.println(undefined.field);
}
// expect: undefined
// expect: undefined
// expect error: Line 5: cannot read member 'field' of undefined
