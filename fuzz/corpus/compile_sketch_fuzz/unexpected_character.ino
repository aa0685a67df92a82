void setup() {
  int cost = 5;
  int price = $cost;
}
// expect error: Line 3: unexpected character '$'
