int spin() { while (true) { } return 0; }
int x = spin();
// expect error: Step limit exceeded inside a loop with no delay() — check for an infinite loop.
