void setup() {
  int x = 0;
  while (x > 5);
  for (int i = 0; i < 3; i++) ;
  ;
  if (x == 0) ; else Serial.println("never");
  Serial.println("empty statements do nothing");
}
// expect: empty statements do nothing
