void setup() {
  delay(0);
  delay(-5);
  delay();
  delayMicroseconds(1500);
  (delay)(7);
  int x = delay(20);
  Serial.println("" + x);
  Serial.println("" + delay(30));
  if (!delay(40)) { Serial.println("falsy"); }
  int y = 1 ? 2 : delay(50);
  Serial.println(y);
  y = delay(60);
  Serial.println("" + y);
  y = 1;
  y += delay(70);
  Serial.println(y);
  Serial.println(0 ? 1 : delay(80));
}
// expect: [pause 0]
// expect: [pause -5]
// expect: [pause NaN]
// expect: [pause 1.5]
// expect: [pause 7]
// expect: [pause 20]
// expect: undefined
// expect: [pause 30]
// expect: undefined
// expect: [pause 40]
// expect: falsy
// expect: 2
// expect: [pause 60]
// expect: undefined
// expect: [pause 70]
// expect: NaN
// expect: [pause 80]
// expect:
