// A for statement's first and last clauses may hold several steps separated by commas;
// they run in order, and continue runs every step of the last clause.
void setup() {
  int a[] = {1, 2, 3, 4, 5};
  for (int i = 0, j = 4; i < j; i++, j--) {
    int t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
  for (int i = 0; i < 5; i++) Serial.print(a[i]);
  Serial.println();  // expect: 54321
  int i, j;
  for (i = 0, j = 10; i < j; i += 2, j -= 2) {}
  Serial.println(i);  // expect: 6
  Serial.println(j);  // expect: 4
  int n = 0;
  for (int k = 0, m = 0; k < 4; k++, m += 10) {
    if (k % 2) continue;
    n += m;
  }
  Serial.println(n);  // expect: 20
}

void loop() {}
