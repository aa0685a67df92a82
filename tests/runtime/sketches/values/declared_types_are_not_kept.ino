void setup() {
  int i = 7 / 2;
  Serial.println(i);            // expect: 3.5
  byte b = 255;
  b++;
  Serial.println(b);            // expect: 256
  int x = 32767;
  Serial.println(x + 1);        // expect: 32768
  unsigned long u = 0;
  Serial.println(u - 1);        // expect: -1
  int s = "text";
  Serial.println(s);            // expect: text
}
