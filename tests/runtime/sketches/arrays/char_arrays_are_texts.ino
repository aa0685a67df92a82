char greeting[] = "hello";
char empty[16];
const char *names[] = {"one", "two"};
void setup() {
  Serial.println(greeting);
  Serial.println(greeting[1]);
  Serial.println(sizeof(greeting));
  Serial.println("[" + empty + "]");
  Serial.println(names[1]);
}
// expect: hello
// expect: e
// expect: 6
// expect: []
// expect: two
