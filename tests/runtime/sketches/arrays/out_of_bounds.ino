int values[3] = {1, 2, 3};
void setup() {
  int i = 3;
  Serial.println(values[i - 1]);
  Serial.println(values[i]);
}
// expect: 3
// expect error: Line 5: array index 3 is out of bounds (size 3)
