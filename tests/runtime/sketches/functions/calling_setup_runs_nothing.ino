int runs = 0;
void setup() { runs++; }
void loop() {
  setup();
  Serial.println(runs);
}
// expect: 1
