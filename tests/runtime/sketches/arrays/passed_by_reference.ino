void fill(int values[], int n, int v) {
  for (int i = 0; i < n; i++) values[i] = v + i;
}
int total(const int values[], int n) {
  int sum = 0;
  for (int i = 0; i < n; i++) sum += values[i];
  return sum;
}
void setup() {
  int data[4];
  fill(data, 4, 10);
  Serial.println(data[3]);
  Serial.println(total(data, 4));
}
// expect: 13
// expect: 46
