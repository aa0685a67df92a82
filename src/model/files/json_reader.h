#pragma once
// The one way a text from outside becomes JSON: project files, the key-value store, and the
// backend's answers. Nothing else parses outside text.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"

namespace voltaro {

// Arrays and objects inside one another. Copying, printing and destroying a JSON tree all
// recurse, so a deeper tree could overflow the stack; no file Voltaro writes comes near it.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;
// The longest text read: SQLite's largest value, so that whatever the store could hold can
// be read back.
inline constexpr std::size_t MAX_JSON_TEXT_BYTES = 1'000'000'000;

struct JsonLimits {
    std::size_t maxDepth = MAX_JSON_DEPTH;
    std::size_t maxBytes = MAX_JSON_TEXT_BYTES;
};

// Parses text as one JSON value, keeping member order. Never throws: a text that is not JSON,
// nests deeper than limits.maxDepth (found before any tree is built), is longer than
// limits.maxBytes, holds a number beyond the range of a double (1e400), or needs more memory
// than there is, gives a failure with a one-line reason such as
// "nested deeper than 512 levels (at byte 513)" or "syntax error at byte 7".
Result<nlohmann::ordered_json> readJson(std::string_view text, const JsonLimits& limits = {});

// The two limits readJson checks before parsing: no longer than limits.maxBytes and no
// deeper than limits.maxDepth. Readers that parse by other means check them first the same way.
bool withinJsonLimits(std::string_view text, const JsonLimits& limits = {});

// An object from its members in text order, as readJson builds every object: the last of
// repeated keys wins, in the place of the first.
nlohmann::ordered_json objectFromMembers(
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members);

}  // namespace voltaro
