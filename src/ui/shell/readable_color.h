#pragma once

#include <QColor>

namespace voltaro {

// WCAG contrast ratio of two colours, 1 (same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// WCAG AA: text must reach 4.5:1 against what it is drawn on; outlines, icons and other
// graphics 3:1.
inline constexpr double MIN_TEXT_CONTRAST = 4.5;
inline constexpr double MIN_GRAPHIC_CONTRAST = 3.0;
// The text rule, the one most callers mean.
inline constexpr double MIN_READABLE_CONTRAST = MIN_TEXT_CONTRAST;

// The colour to draw a fixed text or outline colour with on `background`: the fixed colour
// itself while it reaches minContrast, otherwise the theme's matching colour.
QColor readableColor(const QColor& fixed, const QColor& background, const QColor& themeFallback,
                     double minContrast = MIN_TEXT_CONTRAST);

// The same hue made lighter (on a dark background) or darker (on a light one) until it reads
// at minContrast: a red error stays red in every theme.
QColor readableShade(const QColor& fixed, const QColor& background,
                     double minContrast = MIN_TEXT_CONTRAST);

}  // namespace voltaro
