int x = 1;
5;
// expect error: Line 2: expected a type or declaration, found '5'
