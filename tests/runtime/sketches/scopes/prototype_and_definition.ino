void blink(int n);
void blink(int n) { }
// expect error: Line 2: 'blink' is declared twice (lines 1 and 2) — remove the function prototype
