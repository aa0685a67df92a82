#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/circuit.h"

namespace voltaro {

// Typed reads of a property record. A key that is missing or holds another kind of value
// gives none, so each reader applies its own fallback.
std::optional<double> numberProperty(const PropertyRecord& properties, std::string_view key);
std::optional<bool> boolProperty(const PropertyRecord& properties, std::string_view key);
std::optional<std::string> textProperty(const PropertyRecord& properties, std::string_view key);

}  // namespace voltaro
