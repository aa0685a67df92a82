void loop() {
  HIGH = 0;
}
// expect error: Line 2: cannot assign to the built-in name 'HIGH'
