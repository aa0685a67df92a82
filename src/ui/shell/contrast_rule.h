#pragma once
// The readable-contrast rule: a fixed text colour that falls below 4.5:1 against the
// background it is drawn on (an outline or icon below 3:1) gives way to the theme's
// foreground, its muted colour, or a readable shade of the same hue. Fixed colours that
// already read are kept exactly, in every theme.

#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include "ui/shell/themes.h"

namespace voltaro {

enum class ThemeTextRole {
    Foreground,
    Muted,
    Shade,  // the same hue, lighter or darker: errors stay red, passes stay green
};

enum class ColorUseKind { Text, Graphic };

// A fixed colour, where it is drawn, and which theme colour stands in when it is unreadable.
struct FixedColorUse {
    const char* where;     // for people: what is drawn in it
    const char* selector;  // style sheet selector whose colour it is; empty for the canvas
    QColor fixed;
    ThemeTextRole role;
    bool onCanvas = false;  // drawn on canvas-bg rather than panel-bg
    ColorUseKind kind = ColorUseKind::Text;
};

double minContrast(const FixedColorUse& use);

// Every fixed text and outline colour the rule looks at.
const std::vector<FixedColorUse>& fixedColorUses();

// The theme's quieter text colour: its foreground toned two thirds of the way toward the
// panel background's side, for secondary labels.
QColor mutedColor(const ThemeColors& colors);

// True for the themes with a dark panel background.
bool isDarkTheme(const ThemeColors& colors);

struct ContrastSubstitution {
    const FixedColorUse* use;
    QColor background;
    QColor replacement;
    double fixedRatio;
    double replacementRatio;
};

// What the rule replaces in a theme.
std::vector<ContrastSubstitution> contrastSubstitutions(const ThemeColors& colors);

// Style rules that apply the substitutions of the panels (not the canvas).
QString contrastStyleSheet(const ThemeColors& colors);

}  // namespace voltaro
