// Appending is amortised and runs to the end; prepending copies the whole text every time,
// so 100,000 prepends pass the text work a slice may do and stop with the bound instead of
// freezing the window.
String s = "";

void setup() {
  for (long i = 0; i < 100000; i++) { s += "abc"; }
  Serial.println("appended");  // expect: appended
}

void loop() {
  s = "";
  for (long i = 0; i < 100000; i++) { s = "abc" + s; }
  Serial.println("not reached");
}
// expect error: Text limit exceeded — too much text built, copied, searched or compared in one slice without delay().
