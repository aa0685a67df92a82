int HIGH = 2;
// expect error: Line 1: 'HIGH' is a built-in name and cannot be declared again
