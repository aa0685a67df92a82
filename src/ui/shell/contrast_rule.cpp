/*
 * Finds the fixed colours that are hard to read on a theme's backgrounds and replaces them. One
 * static table gives each colour its selector, role and surface; contrastSubstitutions walks it,
 * works out a fallback from the role and records the rows whose colour changes, and
 * contrastStyleSheet turns the panel rows among them into style rules. Canvas rows reach callers
 * through the list of substitutions alone.
 */
#include "ui/shell/contrast_rule.h"

#include "ui/shell/readable_color.h"

namespace voltaro {

namespace {

// fromRgb ignores the alpha bits, so six-digit values such as 0x364153 come out opaque rather than
// fully transparent.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

}  // namespace

// A text role's selector: more specific than the panels' own label colour, so the role wins.
#define TEXT_ROLE(role) "QLabel[textRole=\"" role "\"], *[themeRole] QLabel[textRole=\"" role "\"]"

const std::vector<FixedColorUse>& fixedColorUses() {
    using enum ThemeTextRole;
    constexpr auto GRAPHIC = ColorUseKind::Graphic;
    // An empty selector and onCanvas = true go together: contrastStyleSheet skips rows by the
    // flag, so a canvas row without it would write a rule with no selector. Row order is also rule
    // order, and between equally specific rules the later one wins.
    static const std::vector<FixedColorUse> uses = {
        {"palette heading \"Components\"", "QLabel#paletteHeading", rgb(0x364153), Foreground},
        {"palette category headings", "QLabel[paletteRole=\"category\"]", rgb(0x99a1af), Muted},
        {"palette note", "QLabel#paletteNote", rgb(0x6a7282), Muted},
        {"inactive circuit tab text", "*[tabRole=\"tab\"] QLabel", rgb(0x4a5565), Muted},
        {"tab \"×\" button", "QPushButton[tabRole=\"close\"]", rgb(0x99a1af), Muted},
        {"\"+\" (Add circuit) button", "QPushButton[tabRole=\"add\"]", rgb(0x4a5565), Muted},
        {"toolbar \"Delete\"", "QPushButton#toolbarDelete", rgb(0xbf000f), Shade},
        {"toolbar status text", "QLabel#statusText", rgb(0x6a7282), Muted},
        {"toolbar status error", "QLabel#statusText[textRole=\"error\"]", rgb(0xe40014), Shade},
        {"dialog text buttons (\"Close\")", "QPushButton[textButton=\"true\"]", rgb(0x6a7282),
         Muted},
        {"dialog text buttons under the pointer", "QPushButton[textButton=\"true\"]:hover",
         rgb(0x1e2939), Foreground},
        {"inspector empty-selection text", "QLabel#inspectorEmpty", rgb(0x6a7282), Muted},
        {"sketch hint", "QLabel#sketchHint", rgb(0x6a7282), Muted},
        {"secondary text", TEXT_ROLE("muted"), rgb(0x6a7282), Muted},
        {"quieter secondary text", TEXT_ROLE("secondary"), rgb(0x4a5565), Muted},
        {"small headings", TEXT_ROLE("strong"), rgb(0x364153), Foreground},
        {"ages and small print", TEXT_ROLE("faint"), rgb(0x99a1af), Muted},
        {"error lines", TEXT_ROLE("error"), rgb(0xe40014), Shade},
        {"success lines", TEXT_ROLE("success"), rgb(0x008138), Shade},
        {"failure verdicts", TEXT_ROLE("failure"), rgb(0xbf000f), Shade},
        {"project row actions",
         "QFrame#projectRow[active=\"false\"] QPushButton[rowAction=\"true\"]", rgb(0x4a5565),
         Muted},
        {"project \"Delete\"", "QFrame#projectRow[active=\"false\"] QPushButton#projectDelete",
         rgb(0xe40014), Shade},
        {"project names", "QFrame#projectRow[active=\"false\"] QLabel#projectName", rgb(0x1e2939),
         Foreground},
        {"part outlines and symbols", "", rgb(0x1f2937), Foreground, true, GRAPHIC},
        {"wires", "", rgb(0x374151), Muted, true, GRAPHIC},
        {"part value labels", "", rgb(0x6b7280), Muted, true},
        {"negative terminal marks and broken outlines", "", rgb(0xdc2626), Foreground, true,
         GRAPHIC},
        {"positive terminal marks", "", rgb(0x059669), Foreground, true, GRAPHIC},
        {"selection outline", "", rgb(0x3b82f6), Foreground, true, GRAPHIC},
    };
    return uses;
}

#undef TEXT_ROLE

// Wires are Graphic and get by with the lower limit, while part value labels keep the default Text
// kind and need the higher one, although both lie on the canvas.
double minContrast(const FixedColorUse& use) {
    return use.kind == ColorUseKind::Text ? MIN_TEXT_CONTRAST : MIN_GRAPHIC_CONTRAST;
}

QColor mutedColor(const ThemeColors& colors) {
    return mixColors(colors.foreground, colors.panelBg, 0.35);
}

// The panel background alone decides; the canvas colour is not looked at. A white panel has no
// contrast to white, so the answer is false.
bool isDarkTheme(const ThemeColors& colors) {
    // Darker than mid grey: black text would read worse on it than white.
    return contrastRatio(colors.panelBg, Qt::white) > contrastRatio(colors.panelBg, Qt::black);
}

std::vector<ContrastSubstitution> contrastSubstitutions(const ThemeColors& colors) {
    std::vector<ContrastSubstitution> out;
    for (const FixedColorUse& use : fixedColorUses()) {
        const QColor background = use.onCanvas ? colors.canvasBg : colors.panelBg;
        const double least = minContrast(use);
        QColor fallback;
        // The foreground is offered as it is. The muted colour is quieter and may itself fall
        // short on this background, so it is shaded until it reads; Shade starts from the fixed
        // colour to keep its hue.
        switch (use.role) {
            case ThemeTextRole::Foreground:
                fallback = colors.foreground;
                break;
            case ThemeTextRole::Muted:
                fallback = readableShade(mutedColor(colors), background, least);
                break;
            case ThemeTextRole::Shade:
                fallback = readableShade(use.fixed, background, least);
                break;
        }
        const QColor chosen = readableColor(use.fixed, background, fallback, least);
        // A colour that comes back unchanged needs no entry, so a theme in which every row reads
        // gives an empty list.
        if (chosen == use.fixed) continue;
        // The pointer stays valid because the table is static and const. Both ratios are taken
        // against the same background, before and after the change.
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
