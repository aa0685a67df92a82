void tick(void) {
}
// expect error: Line 1: expected a parameter name
