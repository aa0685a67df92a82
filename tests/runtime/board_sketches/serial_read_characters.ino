String line = "";
void loop() {
  while (Serial.available()) {
    char c = Serial.read();
    if (c == ';') {
      line.trim();
      line.toUpperCase();
      Serial.println(line + " (" + line.length() + ")");
      line = "";
    } else {
      line += c;
    }
  }
  delay(20);
}
// ticks: 100 6
// at 100: serial  hello ;wor
// at 300: serial ld;
// expect: HELLO (5)
// expect: WORLD (5)
