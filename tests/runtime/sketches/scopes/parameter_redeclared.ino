void f(int a) {
  int a = 2;
}
// expect error: Line 2: 'a' is already declared as a parameter
