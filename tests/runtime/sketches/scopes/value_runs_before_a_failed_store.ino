int f() {
  Serial.println("f ran");
  return 1;
}
void loop() {
  {
    x = f();
    int x = 2;
  }
}
// expect: f ran
// expect error: Line 7: 'x' is used before its declaration has run
