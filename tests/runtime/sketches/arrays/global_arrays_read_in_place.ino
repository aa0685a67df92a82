// Elements of a global array are read where the array lives; reading one before the
// array's declaration has run fails as reading the array itself does.
int early = first();
int table[2] = {4, 5};

int first() { return table[0]; }

void setup() {}
// expect error: Line 6: 'table' is used before its declaration has run
