void loop() {
  int n = 0;
  for (long i = 0; i < 200000; i++) { n++; }
  Serial.println(n);
}
// expect: 200000
