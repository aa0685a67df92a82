#pragma once
// The readable-contrast rule for dark themes: the fixed text and outline colours were chosen
// for light backgrounds, so where one falls below 3:1 against the background it is drawn on,
// the theme's foreground or muted colour takes its place. The light theme keeps every fixed
// colour exactly.

#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include "ui/shell/themes.h"

namespace voltaro {

enum class ThemeTextRole { Foreground, Muted };

// A fixed colour, where it is drawn, and which theme colour stands in when it is unreadable.
struct FixedColorUse {
    const char* where;     // for people: what is drawn in it
    const char* selector;  // style sheet selector whose colour it is; empty for the canvas
    QColor fixed;
    ThemeTextRole role;
    bool onCanvas = false;  // drawn on canvas-bg rather than panel-bg
};

// Every fixed text and outline colour the rule looks at.
const std::vector<FixedColorUse>& fixedColorUses();

// The theme's quieter text colour: its foreground toned two thirds of the way toward the
// panel background's side, for secondary labels.
QColor mutedColor(const ThemeColors& colors);

// True for the themes the rule applies to: those with a dark panel background.
bool isDarkTheme(const ThemeColors& colors);

struct ContrastSubstitution {
    const FixedColorUse* use;
    QColor background;
    QColor replacement;
    double fixedRatio;
    double replacementRatio;
};

// What the rule replaces in a theme (empty for the light theme).
std::vector<ContrastSubstitution> contrastSubstitutions(const ThemeColors& colors);

// Style rules that apply the substitutions of the panels (not the canvas).
QString contrastStyleSheet(const ThemeColors& colors);

}  // namespace voltaro
