void setup() {
  Serial.println('A' + 1);      // expect: A1
  Serial.println('a' < 'b');    // expect: true
  char c = 'x';
  Serial.println(c == 'x');     // expect: true
  Serial.println('AB');         // expect: AB
  Serial.println("a\nb");       // expect: anb
  Serial.println("say \"hi\""); // expect: say "hi"
  Serial.println("Value: " + 5);  // expect: Value: 5
  Serial.println(1 + 2 + "x");  // expect: 3x
  Serial.println("x" + 1 + 2);  // expect: x12
  Serial.println("" + true + null + undefined); // expect: truenullundefined
  Serial.println("é" + "ü");    // expect: éü
}
