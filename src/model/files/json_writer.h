#pragma once
// Writes JSON text straight from records, in exactly the layout nlohmann's dump gives (the
// same indentation, separators, number forms and escaping), without building a tree first.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace voltaro {

class JsonWriter {
  public:
    // indentStep < 0: compact, as dump(-1); otherwise pretty, as dump(indentStep). Texts that
    // are not valid UTF-8 are written with U+FFFD in place of the bad bytes, as dump with
    // error_handler_t::replace does, so that a user's text never stops a save.
    JsonWriter(std::string& out, int indentStep);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A member name made of plain characters (no escaping needed).
    void key(std::string_view name);
    // Any member name, escaped as a text is.
    void textKey(std::string_view name);

    void text(std::string_view value);
    void null();
    void integer(long long value);
    // As jsonNumber: whole numbers in the safe range without a fraction.
    void number(double value);
    // A whole value, written as dump would write it at this depth.
    void value(const nlohmann::ordered_json& json);

    // A member: its name, then its value.
    void textMember(std::string_view name, std::string_view value);
    void numberMember(std::string_view name, double value);

  private:
    struct Level {
        bool isObject;
        int count;
    };
    void beforeValue();
    void beforeKey();
    void escaped(std::string_view text);
    void newline(std::size_t depth);
    void close(char bracket);

    std::string& out_;
    int indentStep_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    nlohmann::ordered_json scratch_;
    std::unique_ptr<nlohmann::detail::serializer<nlohmann::ordered_json>> serializer_;
};

}  // namespace voltaro
