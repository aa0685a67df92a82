/*
 * Works out where the window opens, and keeps its frame and maximized flag as one JSON object in
 * the key-value store. Loading checks only that the numbers are usable; fitting them to the
 * present screen is left to placeWindow.
 */
#include "ui/window/window_geometry.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "state/key_value_store.h"

namespace voltaro {

QRect placeWindow(const std::optional<WindowGeometry>& saved, QSize wanted, QRect available) {
    if (available.isEmpty()) return saved ? saved->frame : QRect(QPoint(0, 0), wanted);
    QSize size = saved && !saved->frame.isEmpty() ? saved->frame.size() : wanted;
    // The 320x240 minimum gives way to the screen: 100x100 becomes 320x240 on an 800x600 area, but
    // 300x200 on a 300x200 one.
    size = size.boundedTo(available.size()).expandedTo(QSize(320, 240)).boundedTo(available.size());
    QPoint topLeft = available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                                  (available.height() - size.height()) / 2);
    if (saved && !saved->frame.isEmpty()) topLeft = saved->frame.topLeft();
    // Wholly on the screen: a window saved on a larger or a second screen comes back in view.
    topLeft.setX(std::clamp(topLeft.x(), available.left(), available.right() - size.width() + 1));
    // QRect's bottom() is top + height - 1, hence the + 1: a 240 high window on a 600 high area
    // from 0 gets at most y = 599 - 240 + 1 = 360.
    topLeft.setY(std::clamp(topLeft.y(), available.top(), available.bottom() - size.height() + 1));
    return QRect(topLeft, size);
}

std::optional<WindowGeometry> loadWindowGeometry(KeyValueStore& store) {
    const auto stored = store.get(WINDOW_GEOMETRY_KEY);
    if (!stored || !stored.value()) return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which the object check
    // below turns away.
    const auto json = nlohmann::json::parse(*stored.value(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto number = [&](const char* key) -> std::optional<int> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_number_integer()) return std::nullopt;
        const auto value = found->get<long long>();
        // Checked while still a long long, so the cast to int keeps the value.
        if (value < -100000 || value > 100000) return std::nullopt;
        return static_cast<int>(value);
    };
    const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    WindowGeometry geometry{QRect(*x, *y, *w, *h), false};
    const auto maximized = json.find("maximized");
    // A missing or non-boolean flag means not maximized; the frame is still used.
    geometry.maximized =
        maximized != json.end() && maximized->is_boolean() && maximized->get<bool>();
    return geometry;
}

void saveWindowGeometry(KeyValueStore& store, const WindowGeometry& geometry) {
    nlohmann::ordered_json json = {{"x", geometry.frame.x()},
                                   {"y", geometry.frame.y()},
                                   {"width", geometry.frame.width()},
                                   {"height", geometry.frame.height()},
                                   {"maximized", geometry.maximized}};
    // A refused write only costs the place next time.
    store.set(WINDOW_GEOMETRY_KEY, json.dump());
}

}  // namespace voltaro
