#include "model/files/json_reader.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Builds the tree as the library's own parser would, with the same member order and the last
// of repeated keys winning in the first one's place, but without its two costs on large
// files: an object's member list holds pair<const string, json>, which is copied, subtrees
// and all, whenever the list grows; and each key is looked up by a linear search. Members are
// gathered here first and the object is made once, at its full size, when it closes.
class TreeBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
    // The parser clears its buffer before each token, so its text can be taken.
    bool string(string_t& value) { return place(Json(std::move(value))); }
    bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        open_.push_back(Open{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& key) {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return place(closeObject()); }

    bool start_array(std::size_t) {
        open_.push_back(Open{false, {}, {}, Json::array()});
        return true;
    }
    bool end_array() {
        Json array = std::move(open_.back().array);
        open_.pop_back();
        return place(std::move(array));
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

    Json take() { return std::move(root_); }

  private:
    struct Open {
        bool isObject;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        Json array;
    };

    bool place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (Open& parent = open_.back(); parent.isObject) {
            parent.members.emplace_back(std::move(parent.key), std::move(value));
        } else {
            parent.array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    Json closeObject() {
        auto members = std::move(open_.back().members);
        open_.pop_back();
        return objectFromMembers(std::move(members));
    }

    std::vector<Open> open_;
    Json root_;
};

}  // namespace

Json objectFromMembers(std::vector<std::pair<std::string, Json>> members) {
    Json object = Json::object();
    auto& target = object.get_ref<Json::object_t&>();
    target.reserve(members.size());
    // Few members: a search is cheapest. Many: an index, so that a hostile file with a
    // million keys in one object stays linear.
    constexpr std::size_t SEARCH_UP_TO = 16;
    std::unordered_map<std::string_view, std::size_t> index;
    if (members.size() > SEARCH_UP_TO) index.reserve(members.size());
    for (auto& [key, value] : members) {
        std::size_t at = target.size();
        if (members.size() > SEARCH_UP_TO) {
            if (auto found = index.find(key); found != index.end()) at = found->second;
        } else {
            at = static_cast<std::size_t>(
                std::find_if(target.begin(), target.end(),
                             [&k = key](const auto& member) { return member.first == k; }) -
                target.begin());
        }
        if (at < target.size()) {
            std::next(target.begin(), static_cast<std::ptrdiff_t>(at))->second = std::move(value);
            continue;
        }
        // Reserved above, so the keys the index points into never move.
        target.emplace_back(std::move(key), std::move(value));
        if (members.size() > SEARCH_UP_TO) index.emplace(target.back().first, at);
    }
    return object;
}

bool withinJsonLimits(std::string_view text, const JsonLimits& limits) {
    return text.size() <= limits.maxBytes &&
           firstTooDeep(text, limits.maxDepth) == std::string_view::npos;
}

Result<Json> readJson(std::string_view text, const JsonLimits& limits) {
    using R = Result<Json>;
    if (text.size() > limits.maxBytes) {
        return R::failure("the text is longer than " + std::to_string(limits.maxBytes) + " bytes");
    }
    if (const std::size_t at = firstTooDeep(text, limits.maxDepth); at != std::string_view::npos) {
        return R::failure("nested deeper than " + std::to_string(limits.maxDepth) +
                          " levels (at byte " + std::to_string(at + 1) + ")");
    }
    try {
        TreeBuilder builder;
        Json::sax_parse(text.begin(), text.end(), &builder);
        return R::success(builder.take());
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
