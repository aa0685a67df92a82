#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>

namespace voltaro {

class KeyValueStore;

// The six colours a theme sets; everything else in the window keeps fixed colours.
struct ThemeColors {
    QColor background;   // page behind the main column
    QColor foreground;   // default text of the panels and dialog boxes
    QColor panelBg;      // toolbar, tab row, palette, inspector, dialog boxes
    QColor panelBorder;  // their edges and the dividers inside dialogs
    QColor canvasBg;     // canvas fill
    QColor gridLine;     // canvas grid
};

// Theme keys in the order they are offered.
extern const std::vector<std::string> THEMES;
extern const std::map<std::string, std::string, std::less<>> THEME_LABELS;

// Where the theme key is read at start-up (bare key, not JSON).
inline constexpr std::string_view THEME_STORAGE_KEY = "circuit-simulator:theme";

bool isThemeKey(std::string_view key);

// The colours of a theme; the light colours for a key that is not one of the four.
const ThemeColors& themeColors(std::string_view key);

// Makes the key the active theme of the whole application at once: every region and dialog
// restyles now and the canvas picks the colours up on its next frame. No validation: an
// unknown key shows the light colours (activeTheme() still reports the key as given).
void applyTheme(std::string_view key);

// The key most recently applied ("light" before any) and its colours, read by the canvas at
// every frame.
const std::string& activeTheme();
const ThemeColors& activeThemeColors();

// The stored start-up theme: the value under THEME_STORAGE_KEY when it is one of the four
// keys, otherwise "light" (also when the store cannot be read).
std::string loadTheme(KeyValueStore& store);

// a toned t of the way toward b (0: a, 1: b).
QColor mixColors(const QColor& a, const QColor& b, double t);

// The application style sheet for a theme's colours (fixed colours included).
QString themeStyleSheet(const ThemeColors& colors);

// Announces every applyTheme so that widgets which paint themselves can repaint.
class ThemeNotifier : public QObject {
    Q_OBJECT
  public:
    static ThemeNotifier& instance();

  signals:
    void themeApplied(const QString& key);
};

}  // namespace voltaro
