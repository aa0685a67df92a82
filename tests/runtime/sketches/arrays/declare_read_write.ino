int pins[] = {2, 3, 4};
int counts[4];
String names[] = {"red", "green"};
bool seen[2];
void setup() {
  Serial.println(pins[1]);
  pins[1] = 7;
  pins[2] += 10;
  counts[3]++;
  Serial.println(pins[1] + pins[2]);
  Serial.println(counts[0] + counts[3]);
  Serial.println(names[1] + "!");
  Serial.println(seen[1]);
  int n = sizeof(pins) / sizeof(pins[0]);
  Serial.println(n);
  for (int i = 0; i < n; i++) { Serial.print(pins[i]); Serial.print(" "); }
  Serial.println();
  Serial.println(sizeof(counts));
  Serial.println(sizeof(byte));
}
// expect: 3
// expect: 21
// expect: 1
// expect: green!
// expect: false
// expect: 3
// expect: 2 7 14 
// expect: 16
// expect: 1
