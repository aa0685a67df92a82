/*
 * Creates parts with their terminals and moves those terminals when a part changes place.
 * createComponent and withRecomputedTerminals both take positions from placeTerminals, so a new
 * part and a moved one follow the same layout.
 */
#include "model/parts/component_factory.h"

#include <atomic>
#include <chrono>

#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

namespace {

// Digits come out lowest first, so each goes in at the front: 71 gives "z", then "1z". Zero would
// skip the loop and leave an empty text.
std::string toBase36(unsigned long long value) {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0) return "0";
    std::string text;
    while (value > 0) {
        text.insert(text.begin(), DIGITS[value % 36]);
        value /= 36;
    }
    return text;
}

}  // namespace

std::string nextTerminalId() {
    static std::atomic<unsigned long long> counter{0};
    // The atomic increment hands each caller its own count, also when threads call at once.
    unsigned long long count = ++counter;
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return "t" + toBase36(static_cast<unsigned long long>(now)) + std::to_string(count);
}

Component createComponent(const std::string& id, const std::string& type, double x, double y) {
    Component component;
    component.id = id;
    component.type = type;
    component.x = x;
    component.y = y;
    component.rotation = 0;
    // The rotation passed here must match the one stored above, which withRecomputedTerminals
    // later reads.
    for (const auto& placed : placeTerminals(type, x, y, 0)) {
        Terminal terminal;
        terminal.id = nextTerminalId();
        terminal.componentId = id;
        terminal.x = placed.x;
        terminal.y = placed.y;
        terminal.label = placed.label;
        component.terminals.push_back(std::move(terminal));
    }
    component.properties = defaultProperties(type);
    return component;
}

Component withRecomputedTerminals(const Component& component) {
    Component copy = component;
    auto placed = placeTerminals(component.type, component.x, component.y, component.rotation);
    // Stops at the shorter list; terminals beyond the layout keep their old positions.
    for (size_t i = 0; i < copy.terminals.size() && i < placed.size(); ++i) {
        copy.terminals[i].x = placed[i].x;
        copy.terminals[i].y = placed[i].y;
    }
    return copy;
}

}  // namespace voltaro
