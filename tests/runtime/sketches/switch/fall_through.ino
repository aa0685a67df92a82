void describe(int n) {
  switch (n) {
    case 1:
      Serial.println("one");
    case 2:
      Serial.println("one or two");
      break;
    case 3: {
      int doubled = n * 2;
      Serial.println(doubled);
      break;
    }
    default:
      Serial.println("other");
  }
}
void setup() {
  describe(1);
  describe(2);
  describe(3);
  describe(9);
  switch ('b') {
    case 'a': Serial.println("a"); break;
    case 'b': Serial.println("b"); break;
  }
}
// expect: one
// expect: one or two
// expect: one or two
// expect: 6
// expect: other
// expect: b
