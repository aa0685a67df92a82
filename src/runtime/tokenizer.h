#pragma once
// Second stage of the front end: preprocessed text to tokens with line and column.

#include <string_view>
#include <vector>

#include "runtime/ast.h"

namespace voltaro {

// Throws SketchLexError at the first character no rule accepts. The list ends with one Eof.
std::vector<SketchToken> tokenizeSketch(std::string_view text);

// The value of a number literal's text ("1000UL" is 1000, "0xFFu" 255, "1x5" NaN).
double numberLiteralValue(std::string_view text);

}  // namespace voltaro
