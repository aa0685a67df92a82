#pragma once

#include <QColor>

namespace voltaro {

// WCAG contrast ratio of two colours, 1 (same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The colour to draw a fixed text or outline colour with on `background`: the fixed colour
// itself while it stays readable (contrast at least 3:1), otherwise the theme's matching
// colour (its foreground or muted colour). Light themes keep their exact fixed colours this
// way, because those were chosen against light backgrounds.
QColor readableColor(const QColor& fixed, const QColor& background, const QColor& themeFallback);

inline constexpr double MIN_READABLE_CONTRAST = 3.0;

}  // namespace voltaro
