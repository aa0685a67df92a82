void setup() {
  tone(8, 440, 300);
  delay(500);
  tone(9, 262);
  delay(200);
  noTone(9);
}
// ticks: 100 10
// expect tone 0: D8=440
// expect drive 0: D8=1.65
// expect tone 300: D8=0
// expect drive 300: D8=0
// expect tone 500: D9=262
// expect tone 700: D9=0
