Servo arm;
void setup() {
  Serial.println(arm + 1);
  Serial.println("" + arm.read());
  arm.angle = 5;
  Serial.println(arm.angle == arm.angle);
  Serial.println(arm == arm);
  Serial.println(Other == arm);
  if (arm) { Serial.println("truthy"); }
}
// expect: [sim] 'Servo arm' is not simulated — calls are no-ops.
// expect: NaN
// expect: undefined
// expect: false
// expect: true
// expect: false
// expect: truthy
