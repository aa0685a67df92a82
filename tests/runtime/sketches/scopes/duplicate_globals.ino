int level = 1;
float level = 2;
// expect error: Line 2: 'level' is already declared on line 1
