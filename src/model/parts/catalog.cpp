/*
 * Answers questions about part types from the rows of PART_SPECS. The category, label and class
 * lists are filled from that table once, during static initialization, so initializers in other
 * translation units cannot count on them being ready. The yes-or-no queries do not read those
 * lists: they look the row up through findPartSpec, many by way of classOf, and answer false for
 * an unknown type. defaultProperties turns a row's start state and default value into the record a
 * new part carries.
 */
#include "model/parts/catalog.h"

#include <algorithm>

#include "model/parts/part_specs.h"

namespace voltaro {

namespace {

// A category takes its place at the first row that names it, and later rows join it even when
// other categories come between them.
std::vector<ComponentCategory> paletteCategories() {
    std::vector<ComponentCategory> categories;
    for (const PartSpec& spec : PART_SPECS) {
        auto it =
            std::find_if(categories.begin(), categories.end(),
                         [&](const ComponentCategory& c) { return c.label == spec.category; });
        if (it == categories.end()) {
            categories.push_back({std::string(spec.category), {}});
            // push_back may move the vector's storage and invalidate the iterator, so it is taken
            // again before use.
            it = categories.end() - 1;
        }
        it->types.emplace_back(spec.type);
    }
    return categories;
}

// The transparent comparator std::less<> lets callers look up a string_view without building a
// string.
std::map<std::string, std::string, std::less<>> labels() {
    std::map<std::string, std::string, std::less<>> map;
    for (const PartSpec& spec : PART_SPECS) map.emplace(spec.type, spec.label);
    return map;
}

std::vector<std::string> classList(ElectricalClass electricalClass) {
    std::vector<const PartSpec*> members;
    for (const PartSpec& spec : PART_SPECS) {
        if (spec.electricalClass == electricalClass) members.push_back(&spec);
    }
    // List order comes from classRank, not from the row's place in the table. The checks in
    // part_specs.cpp hold the ranks of a class to 0, 1, ... without repeats, so std::sort, which
    // does not keep the order of equals, still has only one possible result.
    std::sort(members.begin(), members.end(),
              [](const PartSpec* a, const PartSpec* b) { return a->classRank < b->classRank; });
    std::vector<std::string> types;
    for (const PartSpec* spec : members) types.emplace_back(spec->type);
    return types;
}

// An unknown type shares None with known parts that belong to no class; isKnownType tells the two
// apart.
ElectricalClass classOf(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    return spec == nullptr ? ElectricalClass::None : spec->electricalClass;
}

}  // namespace

const std::vector<ComponentCategory> COMPONENT_CATEGORIES = paletteCategories();
const std::map<std::string, std::string, std::less<>> COMPONENT_LABELS = labels();

const std::vector<std::string> RESISTANCE_BASED_TYPES = classList(ElectricalClass::ResistanceBased);
const std::vector<std::string> SWITCH_LIKE_TYPES = classList(ElectricalClass::SwitchLike);
const std::vector<std::string> VOLTAGE_SOURCE_TYPES = classList(ElectricalClass::VoltageSource);
const std::vector<std::string> DIODE_FAMILY_TYPES = classList(ElectricalClass::DiodeFamily);
const std::vector<std::string> CURRENT_BASED_TYPES = classList(ElectricalClass::CurrentBased);

const std::vector<std::string> LED_COLORS = {"red",   "yellow", "green",   "blue",
                                             "white", "rgb",    "infrared"};

const std::string DEFAULT_SKETCH{DEFAULT_SKETCH_TEXT};

bool isKnownType(std::string_view type) {
    return findPartSpec(type) != nullptr;
}

bool isResistanceBased(std::string_view type) {
    return classOf(type) == ElectricalClass::ResistanceBased;
}

// Goes by the start state, not the class: a switch-like row marked Fixed is in SWITCH_LIKE_TYPES
// but gets false here.
bool isClosedBased(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    return spec != nullptr && spec->switchStart != SwitchStart::Fixed;
}

bool startsOpen(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    return spec != nullptr && spec->switchStart == SwitchStart::Open;
}

// Goes by the name of the default property, not the class, so this can differ from
// isVoltageSource.
bool isVoltageBased(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    return spec != nullptr && spec->defaults.key == "voltage";
}

bool isCurrentBased(std::string_view type) {
    return classOf(type) == ElectricalClass::CurrentBased;
}
bool isSwitchLike(std::string_view type) {
    return classOf(type) == ElectricalClass::SwitchLike;
}
bool isVoltageSource(std::string_view type) {
    return classOf(type) == ElectricalClass::VoltageSource;
}
bool isDiodeFamily(std::string_view type) {
    return classOf(type) == ElectricalClass::DiodeFamily;
}

int positiveTerminal(std::string_view type) {
    return isDiodeFamily(type) ? 0 : 1;
}

bool isElectricalType(std::string_view type) {
    return classOf(type) != ElectricalClass::None;
}

std::string componentLabel(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    return std::string(spec == nullptr ? type : spec->label);
}

PropertyRecord defaultProperties(std::string_view type) {
    PropertyRecord props = PropertyRecord::object();
    const PartSpec* spec = findPartSpec(type);
    if (spec == nullptr) return props;
    // The row checks allow a start state only on switch-like rows, and those have no default
    // value, so a toggled switch ends up with `closed` alone.
    if (spec->switchStart != SwitchStart::Fixed) {
        props["closed"] = spec->switchStart == SwitchStart::Closed;
    }
    const DefaultValue& value = spec->defaults;
    std::string key(value.key);
    if (value.kind == DefaultValue::Kind::Number) {
        props[key] = value.number;
    } else if (value.kind == DefaultValue::Kind::Integer) {
        // Both numeric kinds share the number field; the cast makes the record hold an integer
        // here. Kind None matches no branch and adds nothing.
        props[key] = static_cast<int>(value.number);
    } else if (value.kind == DefaultValue::Kind::Text) {
        props[key] = std::string(value.text);
    }
    return props;
}

}  // namespace voltaro
