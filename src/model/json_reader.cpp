#include "model/json_reader.h"

#include <new>
#include <string>

namespace voltaro {

namespace {

using Json = nlohmann::ordered_json;

// Counts brackets outside strings. Invalid text may be miscounted, but then the parser
// refuses it anyway; what matters is that no text deeper than the limit reaches the parser.
// Returns the offset of the first bracket past the limit, or npos.
std::size_t firstTooDeep(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) return i;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

Result<Json> readJson(std::string_view text, const JsonLimits& limits) {
    using R = Result<Json>;
    if (text.size() > limits.maxBytes) {
        return R::failure("the text is longer than " + std::to_string(limits.maxBytes) +
                          " bytes");
    }
    if (const std::size_t at = firstTooDeep(text, limits.maxDepth); at != std::string_view::npos) {
        return R::failure("nested deeper than " + std::to_string(limits.maxDepth) +
                          " levels (at byte " + std::to_string(at + 1) + ")");
    }
    try {
        return R::success(Json::parse(text.begin(), text.end()));
    } catch (const Json::parse_error& error) {
        return R::failure("syntax error at byte " + std::to_string(error.byte));
    } catch (const Json::out_of_range& error) {
        // "... number overflow parsing '1e400'": the literal is the useful part.
        const std::string what = error.what();
        const auto open = what.find('\'');
        const auto close = what.rfind('\'');
        std::string literal = open != std::string::npos && close > open
                                  ? what.substr(open + 1, close - open - 1)
                                  : std::string();
        if (literal.size() > 40) literal = literal.substr(0, 40) + "...";
        return R::failure("a number is beyond the range of a double" +
                          (literal.empty() ? std::string() : ": " + literal));
    } catch (const std::bad_alloc&) {
        return R::failure("not enough memory to read it");
    } catch (const Json::exception&) {
        return R::failure("not readable as JSON");
    }
}

}  // namespace voltaro
