int x = 1;
void loop() {
  {
    Serial.println(x);
    int x = 2;
  }
}
// expect error: Line 4: 'x' is used before its declaration has run
