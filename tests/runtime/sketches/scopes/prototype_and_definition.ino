void blink(int n);
int twice(int);
void setup() { blink(twice(2)); }
void blink(int n) { Serial.println(n); }
int twice(int v) { return v * 2; }
// expect: 4
