#include "ui/shell/contrast_rule.h"

#include "ui/shell/readable_color.h"

namespace voltaro {

namespace {

QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

const std::vector<FixedColorUse>& fixedColorUses() {
    static const std::vector<FixedColorUse> uses = {
        {"palette heading \"Components\"", "QLabel#paletteHeading", rgb(0x364153),
         ThemeTextRole::Foreground},
        {"palette category headings", "QLabel[paletteRole=\"category\"]", rgb(0x99a1af),
         ThemeTextRole::Muted},
        {"palette note", "QLabel#paletteNote", rgb(0x6a7282), ThemeTextRole::Muted},
        {"inactive circuit tab text", "*[tabRole=\"tab\"] QLabel", rgb(0x4a5565),
         ThemeTextRole::Muted},
        {"tab \"×\" button", "QPushButton[tabRole=\"close\"]", rgb(0x99a1af), ThemeTextRole::Muted},
        {"\"+\" (Add circuit) button", "QPushButton[tabRole=\"add\"]", rgb(0x4a5565),
         ThemeTextRole::Muted},
        {"toolbar status text", "QLabel#statusText", rgb(0x6a7282), ThemeTextRole::Muted},
        {"dialog text buttons (\"Close\")", "QPushButton[textButton=\"true\"]", rgb(0x6a7282),
         ThemeTextRole::Muted},
        {"dialog text buttons under the pointer", "QPushButton[textButton=\"true\"]:hover",
         rgb(0x1e2939), ThemeTextRole::Foreground},
        {"inspector empty-selection text", "QLabel#inspectorEmpty", rgb(0x6a7282),
         ThemeTextRole::Muted},
        {"sketch hint", "QLabel#sketchHint", rgb(0x6a7282), ThemeTextRole::Muted},
        {"error lines", "QLabel[textRole=\"error\"]", rgb(0xe40014), ThemeTextRole::Foreground},
        {"part outlines and symbols", "", rgb(0x1f2937), ThemeTextRole::Foreground, true},
        {"wires", "", rgb(0x374151), ThemeTextRole::Muted, true},
        {"part value labels", "", rgb(0x6b7280), ThemeTextRole::Muted, true},
        {"negative terminal marks and broken outlines", "", rgb(0xdc2626),
         ThemeTextRole::Foreground, true},
        {"positive terminal marks", "", rgb(0x059669), ThemeTextRole::Foreground, true},
        {"selection outline", "", rgb(0x3b82f6), ThemeTextRole::Foreground, true},
    };
    return uses;
}

QColor mutedColor(const ThemeColors& colors) {
    return mix(colors.foreground, colors.panelBg, 0.35);
}

bool isDarkTheme(const ThemeColors& colors) {
    // Darker than mid grey: black text would read worse on it than white.
    return contrastRatio(colors.panelBg, Qt::white) > contrastRatio(colors.panelBg, Qt::black);
}

std::vector<ContrastSubstitution> contrastSubstitutions(const ThemeColors& colors) {
    std::vector<ContrastSubstitution> out;
    if (!isDarkTheme(colors)) return out;
    for (const FixedColorUse& use : fixedColorUses()) {
        const QColor background = use.onCanvas ? colors.canvasBg : colors.panelBg;
        const QColor fallback =
            use.role == ThemeTextRole::Foreground ? colors.foreground : mutedColor(colors);
        const QColor chosen = readableColor(use.fixed, background, fallback);
        if (chosen == use.fixed) continue;
        out.push_back({&use, background, chosen, contrastRatio(use.fixed, background),
                       contrastRatio(chosen, background)});
    }
    return out;
}

QString contrastStyleSheet(const ThemeColors& colors) {
    QString sheet;
    for (const ContrastSubstitution& s : contrastSubstitutions(colors)) {
        if (s.use->onCanvas) continue;
        sheet += QStringLiteral("%1 { color: %2; }\n")
                     .arg(QString::fromUtf8(s.use->selector), s.replacement.name(QColor::HexRgb));
    }
    return sheet;
}

}  // namespace voltaro
