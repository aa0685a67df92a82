// Making an array costs its length; a loop that makes large arrays over and over stops at
// the slice's work bound instead of freezing the window.
void setup() {
  for (long i = 0; i < 2000; i++) {
    long a[1000000];
    a[i] = i;
  }
  Serial.println("not reached");
}

void loop() {}
// expect error: Array limit exceeded — too many array elements made in one slice without delay().
