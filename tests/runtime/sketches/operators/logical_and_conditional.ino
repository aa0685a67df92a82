int calls = 0;
int touch(int v) { calls++; return v; }
void setup() {
  Serial.println(5 && 3);       // expect: 3
  Serial.println(0 || "a");     // expect: a
  Serial.println(0 && touch(1)); // expect: 0
  Serial.println(1 || touch(1)); // expect: 1
  Serial.println(calls);        // expect: 0
  Serial.println(1 ? "yes" : "no"); // expect: yes
  int a = 0;
  Serial.println(a ? "b" : a == 0 ? "d" : "e"); // expect: d
  Serial.println(true ? touch(2) : touch(3)); // expect: 2
  Serial.println(calls);        // expect: 1
}
