int = 5;
// expect error: Line 1: expected a name after 'int'
