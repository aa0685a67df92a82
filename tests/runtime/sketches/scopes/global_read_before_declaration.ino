int readLater() { return later; }
int first = readLater();
int later = 5;
// expect error: Line 1: 'later' is used before its declaration has run
