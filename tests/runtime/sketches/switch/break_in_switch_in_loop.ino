void setup() {
  for (int i = 0; i < 5; i++) {
    switch (i) {
      case 1:
        continue;
      case 3:
        break;
      default:
        Serial.println(i);
    }
    if (i == 3) break;
    Serial.println("after switch");
  }
  Serial.println("done");
}
// expect: 0
// expect: after switch
// expect: 2
// expect: after switch
// expect: done
