uint8_t a = 200;
int16_t b = -3;
unsigned long c = 4000000000UL;
long long d = 5;
unsigned e = 6;
word f = 7;
size_t g = 8;
volatile int h = 9;
static const byte i = 10;
unsigned int j = 7 / 2;
void setup() {
  Serial.println(a + b);
  Serial.println(c);
  Serial.println(d + e + f + g + h + i);
  Serial.println(j);
  Serial.println(sizeof(long) + sizeof(uint16_t) + sizeof(double));
}
// expect: 197
// expect: 4000000000
// expect: 45
// expect: 3.5
// expect: 14
