#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voltaro {

// Room past a text's end that lets the fast reader read it in place.
inline constexpr std::size_t JSON_TEXT_PADDING = 64;

// A text to be parsed, with the room the string holding it has past its end. The fast reader
// may read a few bytes beyond a text; when the string has them, it reads the text in place,
// and otherwise copies it first, which on a large file is a second copy of the whole file.
class JsonText {
  public:
    JsonText(std::string_view text) : text_(text), capacity_(text.size()) {}
    JsonText(const char* text) : JsonText(std::string_view(text)) {}
    JsonText(const std::string& text) : text_(text), capacity_(text.capacity()) {}

    std::string_view text() const { return text_; }
    // Bytes from the text's start that may be read.
    std::size_t capacity() const { return capacity_; }

  private:
    std::string_view text_;
    std::size_t capacity_;
};

}  // namespace voltaro
