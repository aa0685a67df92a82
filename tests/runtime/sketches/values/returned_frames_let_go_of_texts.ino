// Each call's texts are let go when it returns: the 57,500-character result is built
// through 2500 nested calls without running out of text memory.
String r(long n) {
  if (n == 0) return "";
  return "abcdefghijklmnopqrstuvw" + r(n - 1);
}

void setup() {
  String t = r(2500);
  String u = "";
  for (long i = 0; i < 2500; i++) { u += "abcdefghijklmnopqrstuvw"; }
  Serial.println(t == u);  // expect: true
}
