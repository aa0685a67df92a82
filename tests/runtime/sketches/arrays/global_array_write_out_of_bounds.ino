// Elements of a global array are written where the array lives, bounds checked as ever.
int counts[3];
String word = "abc";

void setup() {
  counts[2] = 7;
  counts[1] += counts[2] * 2;
  Serial.println(counts[1] + counts[2]);
  Serial.println(word[1]);
  counts[3] = 1;
}
// expect: 21
// expect: b
// expect error: Line 10: array index 3 is out of bounds (size 3)
