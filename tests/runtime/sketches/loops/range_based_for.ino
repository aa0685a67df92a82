// for (T x : list) visits an array's elements, or a text's characters, in order, each as
// a copy; break and continue act as in any loop; a list that is neither fails at run time.
int pins[] = {2, 3, 4};
String names[] = {"red", "green"};

void setup() {
  for (int p : pins) { Serial.print(p); Serial.print(" "); }
  Serial.println();  // expect: 2 3 4 
  for (const String& n : names) Serial.println(n);  // expect: red
  // expect: green
  String word = "abc";
  for (char c : word) { Serial.print(c); Serial.print("."); }
  Serial.println();  // expect: a.b.c.
  int sum = 0;
  for (auto x : pins) { if (x == 3) continue; sum += x; }
  Serial.println(sum);  // expect: 6
  for (int p : pins) { if (p == 3) break; Serial.println(p); }  // expect: 2
  for (int p : pins) for (int q : pins) sum += p * q;
  Serial.println(sum);  // expect: 87
  int n = 5;
  for (int x : n) {}
}

void loop() {}
// expect error: Line 21: a range-based for needs an array or a text, not a number
