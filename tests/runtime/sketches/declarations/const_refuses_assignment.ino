const int LIMIT = 10;
void setup() {
  LIMIT = 11;
}
// expect error: Line 3: 'LIMIT' is const and cannot be changed
