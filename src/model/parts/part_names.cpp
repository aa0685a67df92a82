/*
 * Names parts by type and running number, counted in list order. readablePartNames does the whole
 * list in one pass, while readablePartName scans for a single part; both must count alike so that
 * a part gets the same name from either.
 */
#include "model/parts/part_names.h"

#include "model/parts/catalog.h"
#include "model/parts/part_specs.h"

namespace voltaro {

std::string shortTypeName(std::string_view type) {
    const PartSpec* spec = findPartSpec(type);
    if (spec != nullptr && !spec->shortName.empty()) return std::string(spec->shortName);
    return componentLabel(type);
}

std::unordered_map<std::string, std::string> readablePartNames(
    const std::vector<Component>& components) {
    std::unordered_map<std::string, int> countByType;
    std::unordered_map<std::string, std::string> names;
    names.reserve(components.size());
    for (const Component& component : components) {
        int number = ++countByType[component.type];
        // emplace keeps the first name for a repeated id, as the search in readablePartName stops
        // at the first match.
        names.emplace(component.id, shortTypeName(component.type) + " " + std::to_string(number));
    }
    return names;
}

std::string readablePartName(const std::vector<Component>& components,
                             std::string_view componentId) {
    int number = 0;
    const Component* found = nullptr;
    for (const Component& component : components) {
        if (component.id == componentId) {
            found = &component;
            break;
        }
    }
    if (found == nullptr) return std::string(componentId);
    for (const Component& component : components) {
        if (component.type == found->type) ++number;
        // Stops after counting the part itself, so numbers start at 1: the second resistor gets 2
        // whatever other types lie between.
        if (&component == found) break;
    }
    return shortTypeName(found->type) + " " + std::to_string(number);
}

}  // namespace voltaro
