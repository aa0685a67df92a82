int value() { return 1; }
int value() { return 2; }
void setup() { Serial.println(value()); }
// expect: 2
