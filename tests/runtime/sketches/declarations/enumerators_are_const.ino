enum Level { LOW_LEVEL, HIGH_LEVEL };
void setup() {
  LOW_LEVEL = 2;
}
// expect error: Line 3: 'LOW_LEVEL' is const and cannot be changed
