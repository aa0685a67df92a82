// Shapes far off the screen need exact big-number arithmetic to find their pixels; the slice
// pays for it and stops at its bound instead of freezing the window. Lines and circles that
// only need the screen's worth of steps never count.
void setup() {
  for (long i = 0; i < 199990; i++) {
    display.drawLine(-2048, 0, 2048, 63);
    display.drawCircle(64, 2000, 1024);
  }
  Serial.println("near shapes done");
}
void loop() {
  double big = pow(10, 300);
  for (long i = 0; i < 199990; i++) display.drawCircle(64, 30 - big, big);
  Serial.println("not reached");
}
// ticks: 100 2
// expect: near shapes done
// expect error: Drawing limit exceeded — too many shapes with coordinates far off the screen in one slice without delay().
