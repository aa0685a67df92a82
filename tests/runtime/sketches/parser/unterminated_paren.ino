void loop(
// expect error: Line 1: unterminated '(' after 'loop'
