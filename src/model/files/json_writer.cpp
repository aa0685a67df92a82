/*
 * Appends JSON to the caller's string as the calls arrive, with a stack of open levels deciding
 * where commas and line breaks go. A key sets afterKey_ and the next value clears it, so inside an
 * object each value must follow a key, and each begin needs its matching end. Strings and doubles
 * go through the library's serializer, which appends to the same string, so the order of calls is
 * the order of the text.
 */
#include "model/files/json_writer.h"

#include "model/files/circuit_json.h"

namespace voltaro {

JsonWriter::JsonWriter(std::string& out, int indentStep)
    : out_(out),
      indentStep_(indentStep),
      serializer_(std::make_unique<nlohmann::detail::serializer<nlohmann::ordered_json>>(
          nlohmann::detail::output_adapter<char, std::string>(out), ' ',
          nlohmann::ordered_json::error_handler_t::replace)) {}

JsonWriter::~JsonWriter() = default;

void JsonWriter::newline(std::size_t depth) {
    if (indentStep_ < 0) return;
    out_.push_back('\n');
    out_.append(depth * static_cast<std::size_t>(indentStep_), ' ');
}

void JsonWriter::beforeValue() {
    // The key already wrote the comma and line break and counted the member, so its value adds
    // neither.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) out_.push_back(',');
    newline(levels_.size());
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    levels_.push_back({true, 0});
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    levels_.push_back({false, 0});
}

void JsonWriter::close(char bracket) {
    // An empty level closes as [] or {} on one line. Otherwise the level is popped first, so that
    // the bracket lines up with the parent's depth.
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty) newline(levels_.size());
    out_.push_back(bracket);
}

void JsonWriter::endObject() {
    close('}');
}
void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::beforeKey() {
    Level& level = levels_.back();
    if (level.count++ > 0) out_.push_back(',');
    newline(levels_.size());
}

void JsonWriter::key(std::string_view name) {
    beforeKey();
    out_.push_back('"');
    out_.append(name);
    out_.append(indentStep_ < 0 ? "\":" : "\": ");
    afterKey_ = true;
}

void JsonWriter::textKey(std::string_view name) {
    beforeKey();
    escaped(name);
    out_.append(indentStep_ < 0 ? ":" : ": ");
    afterKey_ = true;
}

void JsonWriter::escaped(std::string_view text) {
    // The scratch string keeps its capacity, so most texts cost no allocation.
    if (!scratch_.is_string()) scratch_ = std::string();
    scratch_.get_ref<std::string&>().assign(text);
    // The serializer writes the quotes too, and leaves valid non-ASCII characters unescaped.
    serializer_->dump(scratch_, false, false, 0);
}

void JsonWriter::text(std::string_view value) {
    beforeValue();
    escaped(value);
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null");
}

void JsonWriter::integer(long long value) {
    beforeValue();
    out_.append(std::to_string(value));
}

void JsonWriter::number(double value) {
    beforeValue();
    serializer_->dump(jsonNumber(value), false, false, 0);
}

void JsonWriter::value(const nlohmann::ordered_json& json) {
    beforeValue();
    const bool pretty = indentStep_ >= 0;
    const auto step = static_cast<unsigned int>(pretty ? indentStep_ : 0);
    // The starting indent is the depth times the step: with two levels open and a step of 2 it is
    // 4, so the value's own members start at 6 spaces.
    serializer_->dump(json, pretty, false, step, static_cast<unsigned int>(levels_.size()) * step);
}

void JsonWriter::textMember(std::string_view name, std::string_view value) {
    key(name);
    text(value);
}

void JsonWriter::numberMember(std::string_view name, double value) {
    key(name);
    number(value);
}

}  // namespace voltaro
