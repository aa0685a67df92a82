#pragma once

#include "ui/shell/window_descriptor.h"
#include "voltaro_version.h"

namespace voltaro {

// The application descriptor, fixed at build time.
inline constexpr const char* PRODUCT_NAME = "Voltaro";
inline constexpr const char* PRODUCT_VERSION = VOLTARO_VERSION;
inline constexpr const char* PRODUCT_DESCRIPTION =
    "A browser-based circuit simulator and ESP32 code sandbox.";

// One window, resizable and decorated, for the life of the process.
inline constexpr WindowDescriptor MAIN_WINDOW{"main", PRODUCT_NAME, 1280, 800};

// The window icon set, embedded by resources.qrc.
inline constexpr const char* ICON_FILES[] = {":/icons/32x32.png", ":/icons/128x128.png",
                                             ":/icons/128x128@2x.png"};

}  // namespace voltaro
