#pragma once
// The main window's place and size between runs, kept in the key-value store.

#include <QRect>

#include <optional>
#include <string>
#include <string_view>

namespace voltaro {

class KeyValueStore;

inline constexpr std::string_view WINDOW_GEOMETRY_KEY = "circuit-simulator:windowGeometry";

struct WindowGeometry {
    QRect frame;  // the window's inside, in screen coordinates
    bool maximized = false;
};

// Where the window opens: the saved place clamped to the screen's free area (moved in and
// shrunk to fit), or, without one, the wanted size (shrunk to fit a smaller screen) centred.
QRect placeWindow(const std::optional<WindowGeometry>& saved, QSize wanted, QRect available);

// The stored geometry; none when there is none or it cannot be read.
std::optional<WindowGeometry> loadWindowGeometry(KeyValueStore& store);
void saveWindowGeometry(KeyValueStore& store, const WindowGeometry& geometry);

}  // namespace voltaro
