#pragma once

namespace voltaro {

// How the main window is made: its label (the widget's object name), title and initial inner
// size in logical pixels. The host fixes the values at build time.
struct WindowDescriptor {
    const char* label;
    const char* title;
    int width;
    int height;
};

}  // namespace voltaro
