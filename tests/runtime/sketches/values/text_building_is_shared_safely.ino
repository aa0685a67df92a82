void setup() {
  String a = "ab";
  String b = a + "c";
  String c = a + "d";
  Serial.println(a);            // expect: ab
  Serial.println(b);            // expect: abc
  Serial.println(c);            // expect: abd
  String s = "";
  for (int i = 0; i < 5; i++) { s += i; }
  Serial.println(s);            // expect: 01234
  String t = s + s;
  Serial.println(t);            // expect: 0123401234
  Serial.println(s);            // expect: 01234
}
