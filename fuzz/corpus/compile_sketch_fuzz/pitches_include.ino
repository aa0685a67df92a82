#include "pitches.h"
int m[] = {NOTE_C4, NOTE_DS8, NOTE_B0};
void setup() { tone(8, m[1], 100); }
void loop() {}
