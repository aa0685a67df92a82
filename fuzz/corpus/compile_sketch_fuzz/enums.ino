enum State { IDLE, RUNNING, DONE = 10, AFTER };
enum class Speed : uint8_t { Slow = 1, Fast = Slow * 4 };
typedef enum { RED, GREEN } Colour;
enum Mode { OFF, ON } mode = ON;
State state = IDLE;
enum State other;
Colour colour = GREEN;

State nextState(State s) {
  switch (s) {
    case IDLE:
      return RUNNING;
    case State::RUNNING:
      return DONE;
    default:
      return IDLE;
  }
}

void setup() {
  Serial.println(IDLE);
  Serial.println(AFTER);
  Serial.println((int)Speed::Fast);
  Serial.println(colour);
  Serial.println(mode);
  state = nextState(nextState(state));
  Serial.println(state == DONE);
  enum Local { A = 3, B };
  Serial.println(B);
  Speed speed = Speed::Slow;
  if (speed != Speed::Fast) Serial.println("slow");
}
