int a = 1, b = 2;
// expect error: Line 1: expected ';' but found ','
