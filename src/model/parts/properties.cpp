/*
 * Looks up a key in a property record and converts its value only if the stored kind matches what
 * the reader wants.
 */
#include "model/parts/properties.h"

namespace voltaro {

namespace {

// The pointer leads into the record itself, so it holds only while that record lives unchanged.
const PropertyRecord* findKey(const PropertyRecord& properties, std::string_view key) {
    if (!properties.is_object()) return nullptr;
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &*it;
}

}  // namespace

std::optional<double> numberProperty(const PropertyRecord& properties, std::string_view key) {
    const PropertyRecord* value = findKey(properties, key);
    // Integers count as numbers here, so a stored 20 reads as 20.0.
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> boolProperty(const PropertyRecord& properties, std::string_view key) {
    const PropertyRecord* value = findKey(properties, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> textProperty(const PropertyRecord& properties, std::string_view key) {
    const PropertyRecord* value = findKey(properties, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace voltaro
