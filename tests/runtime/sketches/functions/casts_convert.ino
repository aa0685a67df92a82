void setup() {
  Serial.println(int(3.7));
  Serial.println((int)-3.7);
  Serial.println(byte(300) + word(70000));
  Serial.println(String(5) + 1);
  Serial.println(float("2.5") * 2);
  Serial.println(char(65));
  Serial.println((char)66);
  Serial.println(bool(2));
  Serial.println(String(255, HEX) + " " + String(3.14159, 3) + " " + String(6, BIN));
}
// expect: 3
// expect: -3
// expect: 4508
// expect: 51
// expect: 5
// expect: A
// expect: B
// expect: true
// expect: ff 3.142 110
