/*
 * Measures the WCAG contrast of two colours and, where a fixed colour falls short, picks the
 * theme's colour or a shade of the same hue.
 */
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
    // The 0.05 terms keep the ratio finite on black: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableColor(const QColor& fixed, const QColor& background, const QColor& themeFallback,
                     double minContrast) {
    // The fallback is returned without being measured.
    return contrastRatio(fixed, background) >= minContrast ? fixed : themeFallback;
}

QColor readableShade(const QColor& fixed, const QColor& background, double minContrast) {
    if (contrastRatio(fixed, background) >= minContrast) return fixed;
    // Near luminance 0.18 white and black contrast about equally (1.05 / 0.23 and 0.23 / 0.05,
    // both about 4.6), so the shade moves towards the end with more room.
    const bool lighten = relativeLuminance(background) < 0.18;
    const QColor hsl = fixed.toHsl();
    // Lightness in small steps: the first shade that reads is the closest to the fixed one.
    for (int step = 1; step <= 100; ++step) {
        const double lightness = lighten ? hsl.lightnessF() + (1.0 - hsl.lightnessF()) * step / 100
                                         : hsl.lightnessF() * (1.0 - step / 100.0);
        const QColor shade =
            QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness))
                .toRgb();
        if (contrastRatio(shade, background) >= minContrast) return shade;
    }
    // Reached when even the last step falls short of minContrast.
    return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace voltaro
