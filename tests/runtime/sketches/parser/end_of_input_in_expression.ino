int x = 
// expect error: Line 3: unexpected token '<end of input>'
