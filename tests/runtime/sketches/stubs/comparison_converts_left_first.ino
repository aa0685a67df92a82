void setup() {
  if (left > right) { }
  if (first >= second) { }
  bool b = third > fourth;
  for (long i = 3; i > 0; i--) { }
  Serial.println("done");
}
// expect: [sim] 'left' is not simulated — calls are no-ops.
// expect: [sim] 'right' is not simulated — calls are no-ops.
// expect: [sim] 'first' is not simulated — calls are no-ops.
// expect: [sim] 'second' is not simulated — calls are no-ops.
// expect: [sim] 'third' is not simulated — calls are no-ops.
// expect: [sim] 'fourth' is not simulated — calls are no-ops.
// expect: done
