int notes[2][3] = {{262, 294, 330}, {349, 392}};
void setup() {
  Serial.println(notes[0][2]);
  Serial.println(notes[1][2]);
  notes[1][2] = 440;
  Serial.println(notes[1][2]);
  Serial.println(sizeof(notes) / sizeof(notes[0]));
  Serial.println(sizeof(notes[0]) / sizeof(notes[0][0]));
  int grid[3][4];
  grid[2][3] = 9;
  Serial.println(grid[2][3] + grid[0][0]);
}
// expect: 330
// expect: 0
// expect: 440
// expect: 2
// expect: 3
// expect: 9
