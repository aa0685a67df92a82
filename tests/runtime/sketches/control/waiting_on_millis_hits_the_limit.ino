void loop() {
  unsigned long start = millis();
  while (millis() - start < 1000) { }
  Serial.println("never");
}
// expect error: Step limit exceeded inside a loop with no delay() — check for an infinite loop.
