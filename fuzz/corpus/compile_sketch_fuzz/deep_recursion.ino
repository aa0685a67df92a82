int down(int n) { return down(n + 1); }
void loop() { down(0); }
// expect error: Call stack overflow — recursion too deep.
