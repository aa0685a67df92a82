#include "ui/shell/readable_color.h"

#include <algorithm>
#include <cmath>

namespace voltaro {

namespace {

double linearChannel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableColor(const QColor& fixed, const QColor& background, const QColor& themeFallback) {
    return contrastRatio(fixed, background) >= MIN_READABLE_CONTRAST ? fixed : themeFallback;
}

}  // namespace voltaro
