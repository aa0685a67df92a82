void loop() {
  for (int i = 0; i < 3; i++) {
    Serial.println(i);
    delay(100);
  }
  Serial.println("done");
}
// expect: 0
// expect: [pause 100]
// expect: 1
// expect: [pause 100]
// expect: 2
// expect: [pause 100]
// expect: done
