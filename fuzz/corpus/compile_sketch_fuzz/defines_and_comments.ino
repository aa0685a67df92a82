/* A header comment
   over several lines */
#include <Wire.h>
#define LED 13
#define A B
#define B 5
#define MSG "LED on"
#ifdef DEBUG
int debugOnly = 1;
#endif
void setup() {
  Serial.println(LED);          // expect: 13
  Serial.println("LED");        // expect: 13
  Serial.println(A);            // expect: 5
  Serial.println(MSG);          // expect: LED on
  Serial.println(debugOnly);    // expect: 1
  Serial.println(1 /* inline */ + 2); // expect: 3
  Serial.println("// not a comment"); // expect: // not a comment
}
