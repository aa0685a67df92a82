void setup() {
  int big = 1e3;
}
// expect error: Line 2: expected ';' but found 'e3'
