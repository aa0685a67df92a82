#include "model/parts/part_specs.h"

#include <string_view>
#include <unordered_map>

namespace voltaro {

namespace {

constexpr bool typesAreUnique() {
    for (const PartSpec& a : PART_SPECS) {
        int seen = 0;
        for (const PartSpec& b : PART_SPECS) seen += a.type == b.type ? 1 : 0;
        if (seen != 1) return false;
    }
    return true;
}

// Within each class the ranks are 0, 1, ... without a gap or a repeat.
constexpr bool classRanksArePermutations() {
    for (const PartSpec& a : PART_SPECS) {
        if (a.electricalClass == ElectricalClass::None) continue;
        int size = 0;
        int sameRank = 0;
        for (const PartSpec& b : PART_SPECS) {
            if (b.electricalClass != a.electricalClass) continue;
            ++size;
            if (b.classRank == a.classRank) ++sameRank;
        }
        if (sameRank != 1 || a.classRank < 0 || a.classRank >= size) return false;
    }
    return true;
}

constexpr bool rowsAreConsistent() {
    for (const PartSpec& spec : PART_SPECS) {
        if (spec.type.empty() || spec.label.empty() || spec.category.empty()) return false;
        // The drawer is checked by a test: comparing a function's address with null is no
        // constant expression when the sanitizers keep null checks.
        if (spec.pins.empty()) return false;
        bool switchLike = spec.electricalClass == ElectricalClass::SwitchLike;
        if (spec.switchStart != SwitchStart::Fixed && !switchLike) return false;
        // A toggled switch's one value is `closed`, given by its start state.
        if (switchLike && spec.defaults.kind != DefaultValue::Kind::None) return false;
        if (spec.rating && spec.electricalClass != ElectricalClass::ResistanceBased) return false;
    }
    return true;
}

static_assert(typesAreUnique(), "each type key has one row");
static_assert(classRanksArePermutations(), "class ranks number each class list 0, 1, ...");
static_assert(rowsAreConsistent(), "every row has a label, category and pins");

}  // namespace

const PartSpec* findPartSpec(std::string_view type) {
    static const std::unordered_map<std::string_view, const PartSpec*> byType = [] {
        std::unordered_map<std::string_view, const PartSpec*> map;
        for (const PartSpec& spec : PART_SPECS) map.emplace(spec.type, &spec);
        return map;
    }();
    auto it = byType.find(type);
    return it == byType.end() ? nullptr : it->second;
}

}  // namespace voltaro
