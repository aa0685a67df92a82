#pragma once
// First stage of the front end: comments out, #define applied as text, directives blanked.
// Every line feed survives, so line numbers stay those of the sketch.

#include <cstddef>
#include <string>
#include <string_view>

namespace voltaro {

// Substitution stops when it has grown the text by more than this many bytes (a #define
// chain can double the text with every definition).
inline constexpr std::size_t MAX_PREPROCESSED_LENGTH = std::size_t{1} << 22;
// Bytes scanned by all substitution passes together.
inline constexpr std::size_t MAX_SUBSTITUTION_WORK = std::size_t{1} << 28;

// A leading UTF-8 byte-order mark is dropped.
std::string preprocessSketch(std::string_view text);
// The same; `tooLong` is set when substitution stopped at one of the bounds.
std::string preprocessSketch(std::string_view text, bool& tooLong);
// The same; `tooLongAtLine` is the line of the definition whose substitution stopped at one
// of the bounds, or 0.
std::string preprocessSketch(std::string_view text, int& tooLongAtLine);

}  // namespace voltaro
