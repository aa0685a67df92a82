// PROGMEM keeps a table in flash on a board; here it is an ordinary variable, and the
// pgm_read_ functions give back the element they are handed.
const int melody[] PROGMEM = {262, 294, 330};
const char greeting[] PROGMEM = "hello";
PROGMEM const byte levels[2] = {10, 20};

void setup() {
  for (int i = 0; i < 3; i++) Serial.println(pgm_read_word(&melody[i]));
  Serial.println(greeting);
  Serial.println(pgm_read_byte(&levels[1]) + 1);
}

void loop() {}
// expect: 262
// expect: 294
// expect: 330
// expect: hello
// expect: 21
