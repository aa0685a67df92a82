#pragma once
// Case folding for protocol words, file extensions and addresses: ASCII only, whatever the
// locale, so that "CHUNKED" and "chunked" match on every machine.

#include <string>
#include <string_view>

namespace voltaro {

inline std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace voltaro
