#define B 5
#define A B
void setup() {
  Serial.println(A);
}
// expect: [sim] 'B' is not simulated — calls are no-ops.
// expect: undefined
