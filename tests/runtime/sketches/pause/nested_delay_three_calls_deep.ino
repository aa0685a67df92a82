int depth = 0;
void inner(int n) {
  Serial.println("inner " + n);
  delay(100 * n);
  Serial.println("inner resumed");
}
void middle(int n) { inner(n + 1); delay(5); }
void outer() { int mine = 7; middle(1); Serial.println(mine); }
void loop() {
  outer();
  Serial.println("loop done");
}
// expect: inner 2
// expect: [pause 200]
// expect: inner resumed
// expect: [pause 5]
// expect: 7
// expect: loop done
