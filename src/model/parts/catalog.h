#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/circuit.h"

namespace voltaro {

inline constexpr int GRID_SIZE = 40;

struct ComponentCategory {
    std::string label;
    std::vector<std::string> types;
};

// Palette order: category order, then order within the category.
extern const std::vector<ComponentCategory> COMPONENT_CATEGORIES;
extern const std::map<std::string, std::string, std::less<>> COMPONENT_LABELS;

extern const std::vector<std::string> RESISTANCE_BASED_TYPES;
extern const std::vector<std::string> SWITCH_LIKE_TYPES;
extern const std::vector<std::string> VOLTAGE_SOURCE_TYPES;
extern const std::vector<std::string> DIODE_FAMILY_TYPES;
extern const std::vector<std::string> CURRENT_BASED_TYPES;

// The LED colour keys in the order they are offered to the user.
extern const std::vector<std::string> LED_COLORS;

extern const std::string DEFAULT_SKETCH;

bool isKnownType(std::string_view type);
bool isResistanceBased(std::string_view type);
bool isClosedBased(std::string_view type);
// A toggled switch whose new part starts open (pushbutton, limit, reed and tilt switches).
bool startsOpen(std::string_view type);
bool isVoltageBased(std::string_view type);
bool isCurrentBased(std::string_view type);

bool isSwitchLike(std::string_view type);
bool isVoltageSource(std::string_view type);
bool isDiodeFamily(std::string_view type);
// The terminal of a two-terminal part drawn with "+": the anode (0) for the diode family, so
// that "+" to "+" wires a diode forward; terminal 1 for every other part (the positive end of
// a source).
int positiveTerminal(std::string_view type);
// A member of one of the five type lists: the solver turns it into a circuit element.
bool isElectricalType(std::string_view type);

// The display label of a type; the key itself for a type outside the catalogue.
std::string componentLabel(std::string_view type);

// The properties a new part of the type carries (an empty record for unknown types).
PropertyRecord defaultProperties(std::string_view type);

}  // namespace voltaro
