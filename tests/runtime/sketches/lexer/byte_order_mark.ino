// Saved with a UTF-8 byte-order mark, as some editors do: it is not part of the sketch.
void setup() {
  Serial.println("ok");  // expect: ok
}
