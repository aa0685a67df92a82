Servo arm;
MyDisplay display2(128, 64, &Wire, -1);
int x(5);
void setup() {
  arm.attach(9);
  display2.begin();
  Serial.println(x);
}
// expect: [sim] 'Servo arm' is not simulated — calls are no-ops.
// expect: [sim] 'MyDisplay display2' is not simulated — calls are no-ops.
// expect: [sim] 'int x' is not simulated — calls are no-ops.
// expect: undefined
