#include "model/parts/part_names.h"

#include <map>

#include "model/parts/catalog.h"

namespace voltaro {

namespace {

// Catalogue labels that carry a description people do not repeat when naming a part.
const std::map<std::string, std::string, std::less<>> SHORT_NAMES = {
    {"forcesensor", "Force Sensor"},
    {"varistor", "Varistor"},
    {"gassensor", "Gas Sensor"},
    {"esp32", "ESP32"},
    {"oled96", "OLED"},
    {"ultrasonic", "Ultrasonic Sensor"},
};

}  // namespace

std::string shortTypeName(std::string_view type) {
    if (auto it = SHORT_NAMES.find(type); it != SHORT_NAMES.end()) return it->second;
    return componentLabel(type);
}

std::unordered_map<std::string, std::string> readablePartNames(
    const std::vector<Component>& components) {
    std::unordered_map<std::string, int> countByType;
    std::unordered_map<std::string, std::string> names;
    names.reserve(components.size());
    for (const Component& component : components) {
        int number = ++countByType[component.type];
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
        if (&component == found) break;
    }
    return shortTypeName(found->type) + " " + std::to_string(number);
}

}  // namespace voltaro
