void setup() {
  randomSeed(analogRead(A0));
  long first = random(100);
  randomSeed(analogRead(A0));
  Serial.println(first == random(100));
  long r = random(5, 10);
  Serial.println(r >= 5 && r < 10);
  Serial.println(random(0));
  Serial.println(map(512, 0, 1023, 0, 255));
  Serial.println(map(5, 0, 10, 100, 0));
  Serial.println(constrain(300, 0, 255) + min(3, 4) + max(3, 4) + abs(-2));
  Serial.println(bitRead(5, 2) + bit(3) + highByte(0x1234) + lowByte(0x1234));
  int flags = 0;
  bitSet(flags, 3);
  bitWrite(flags, 0, 1);
  bitClear(flags, 3);
  Serial.println(flags);
  Serial.println(isDigit('7') && isAlpha('x') && isSpace(' ') && !isUpperCase('a'));
}
// ticks: 100 2
// expect: true
// expect: true
// expect: 0
// expect: 127
// expect: 50
// expect: 264
// expect: 79
// expect: 1
// expect: true
