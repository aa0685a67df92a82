void blink(int n);
void setup() { blink(3); }
// expect: [sim] 'void blink' is not simulated — calls are no-ops.
