void loop() {
  while (true) {
    break;
  }
}
// expect error: Line 3: 'break' is not supported — end the loop through its condition or a return instead
