/*
 1
 2
 3
 4
 5
 6
 7
 8
*/
void setup() {
  int a = 1;
  int b = 2;
  int c = 3 }
// expect error: Line 14: expected ';' but found '}'
