void setup() {
  String a = "aaaaa";
  Serial.println(a.indexOf("aa", 1));
  Serial.println(a.lastIndexOf("aa"));
  Serial.println(a.lastIndexOf("aa", 1));
  Serial.println(a.indexOf("aaaaaa"));
  Serial.println(a.indexOf("a", 9));
  String b = "abababc";
  Serial.println(b.indexOf("ababc"));
  Serial.println(b.lastIndexOf("aba"));
  Serial.println(b.lastIndexOf("c", 2));
  String c = "aaaaa";
  c.replace("aa", "b");
  Serial.println(c);
  Serial.println(String("abc").compareTo("abcd"));
  Serial.println(String("abd").compareTo("abc"));
  Serial.println(String("abc").compareTo("abc"));
  Serial.println(String("5").equals(5));
  Serial.println(String("xyhello").startsWith("hello", 2));
  Serial.println(String("lo").endsWith("hello"));
}
// ticks: 100 2
// expect: 1
// expect: 3
// expect: 1
// expect: -1
// expect: -1
// expect: 2
// expect: 2
// expect: -1
// expect: bba
// expect: -1
// expect: 1
// expect: 0
// expect: true
// expect: true
// expect: false
