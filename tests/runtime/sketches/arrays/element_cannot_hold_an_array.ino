int a[2];
int b[2];
void setup() {
  a[0] = b;
}
// expect error: Line 4: an array element cannot hold an array
