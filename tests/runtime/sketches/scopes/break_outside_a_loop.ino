void loop() {
  int n = 0;
  while (true) {
    n++;
    if (n == 3) break;
  }
  Serial.println(n);
  break;
}
// expect error: Line 8: 'break' outside a loop or switch
