void setup() {
  String s = "  Hello, World  ";
  s.trim();
  Serial.println(s);
  Serial.println(s.length());
  Serial.println(s.indexOf("o") + s.lastIndexOf("o"));
  Serial.println(s.substring(7));
  Serial.println(s.substring(0, 5).charAt(1));
  Serial.println(s.startsWith("Hell") && s.endsWith("ld"));
  String t = s;
  t.replace("World", "Board");
  t.toLowerCase();
  Serial.println(t);
  Serial.println(s);
  Serial.println(String("42").toInt() + String("1.5").toFloat());
  Serial.println(s.equals("Hello, World") && s.equalsIgnoreCase("HELLO, world"));
  Serial.println(String("a").compareTo("b"));
  String words[] = {"one", "two"};
  words[1].toUpperCase();
  Serial.println(words[1]);
  Serial.println(s[0]);
  Serial.println(F("from flash"));
}
// ticks: 100 2
// expect: Hello, World
// expect: 12
// expect: 12
// expect: World
// expect: e
// expect: true
// expect: hello, board
// expect: Hello, World
// expect: 43.5
// expect: true
// expect: -1
// expect: TWO
// expect: H
// expect: from flash
