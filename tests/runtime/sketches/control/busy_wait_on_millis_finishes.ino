// A busy wait ends the slice at the iteration limit and finishes once time has moved on
// (the host moves the clock 100 ms per slice).
void loop() {
  unsigned long start = millis();
  while (millis() - start < 1000) { }
  Serial.println(millis() - start);
}
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: [yield]
// expect: 1000
