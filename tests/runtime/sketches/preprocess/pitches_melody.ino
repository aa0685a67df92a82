#include "pitches.h"
int melody[] = {NOTE_C4, NOTE_G3, NOTE_G3, NOTE_A3, NOTE_G3, 0, NOTE_B3, NOTE_C4};
void setup() {
  for (int thisNote = 0; thisNote < 8; thisNote++) {
    Serial.println(melody[thisNote]);
  }
}
// expect: 262
// expect: 196
// expect: 196
// expect: 220
// expect: 196
// expect: 0
// expect: 247
// expect: 262
