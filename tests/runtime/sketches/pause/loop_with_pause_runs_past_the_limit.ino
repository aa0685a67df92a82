void loop() {
  long n = 0;
  while (n < 300000) {
    n++;
    if (n % 150000 == 0) { delay(1); }
  }
  Serial.println(n);
}
// expect: [pause 1]
// expect: [pause 1]
// expect: 300000
