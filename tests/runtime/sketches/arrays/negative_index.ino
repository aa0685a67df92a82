void setup() {
  long samples[5];
  samples[-1] = 4;
}
// expect error: Line 3: array index -1 is out of bounds (size 5)
