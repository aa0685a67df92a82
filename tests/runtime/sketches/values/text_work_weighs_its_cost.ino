// Text work is weighed by what it costs: reading a 35-digit text as a number, twice in each
// of 199,990 steps, is well under the work a slice may do and runs to its end.
String n = "12345678901234567890123456789012345";

void setup() {
  double sum = 0;
  for (long i = 0; i < 199990; i++) { sum += n.toFloat() + (n - 0); }
  Serial.println(sum > 0);  // expect: true
}

void loop() {}
