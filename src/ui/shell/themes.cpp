/*
 * Turns a theme key into the application's style sheet and announces the change. loadTheme picks a
 * key from the store but applies nothing; applyTheme records the key, looks up its colours, builds
 * the sheet through themeStyleSheet and sends themeApplied. The active key lives in one static
 * string that applyTheme writes and activeTheme and activeThemeColors read. The sheet is text
 * joined in a set order: of two equally specific rules Qt takes the later, so moving a block can
 * change colours.
 */
#include "ui/shell/themes.h"

#include <QApplication>

#include "state/key_value_store.h"
#include "ui/shell/contrast_rule.h"
#include "ui/shell/editor_colors.h"
#include "ui/shell/readable_color.h"

namespace voltaro {

// A vector keeps this order, where the keys of a map would come out as cyber, dark, light,
// midnight. A new theme needs its key here, in THEME_LABELS, in themeTable and in the editor's
// table. Left out of themeTable, it fails isThemeKey and loadTheme gives light instead; left out
// of the editor's table, it gets the light editor colours.
const std::vector<std::string> THEMES = {"light", "dark", "midnight", "cyber"};

// The keys must be spelt as in THEMES. std::less<> lets a string_view be looked up without
// building a std::string first.
const std::map<std::string, std::string, std::less<>> THEME_LABELS = {
    {"light", "Light"}, {"dark", "Dark"}, {"midnight", "Midnight"}, {"cyber", "Cyber"}};

namespace {

// The values are written as 0xRRGGBB with no alpha byte; fromRgb ignores alpha, so the colours
// come out opaque.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

// Built on the first call, so it is ready even for code that runs during static initialisation. It
// is const and lives until the program ends, which lets themeColors hand out references to its
// rows.
const std::map<std::string, ThemeColors, std::less<>>& themeTable() {
    // Each row fills ThemeColors by position: a change to the order of its fields must be made in
    // all rows here too.
    static const std::map<std::string, ThemeColors, std::less<>> table = {
        {"light",
         {rgb(0xffffff), rgb(0x171717), rgb(0xf9fafb), rgb(0xd1d5db), rgb(0xffffff),
          rgb(0xe5e7eb)}},
        {"dark",
         {rgb(0x0a0a0a), rgb(0xededed), rgb(0x171717), rgb(0x374151), rgb(0x111111),
          rgb(0x262626)}},
        {"midnight",
         {rgb(0x05060d), rgb(0xcbd5f5), rgb(0x0a0e1f), rgb(0x1e2a4a), rgb(0x070a16),
          rgb(0x131a33)}},
        {"cyber",
         {rgb(0x000000), rgb(0x39ff14), rgb(0x0a0a0a), rgb(0xff00ff), rgb(0x050505),
          rgb(0x1a1a1a)}},
    };
    return table;
}

// Names the light theme until the first applyTheme. The string is returned by mutable reference,
// and applyTheme is its only writer, so the key changes together with the sheet and the signal.
std::string& activeKey() {
    static std::string key = "light";
    return key;
}

// Gives "#rrggbb", the form the style rules take. Alpha is dropped, so a translucent colour would
// come out solid.
QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// Colours that stay the same in every theme.
const char* const FIXED_STYLE = R"(
QPushButton {
    background-color: #ffffff; color: #1e2939; border: 1px solid #d1d5dc;
    border-bottom-color: #c4c9d2; border-radius: 4px; padding: 4px 8px; font-size: 14px;
}
QPushButton:hover { background-color: #f9fafb; }
QPushButton:pressed { background-color: #f3f4f6; }
QPushButton:disabled {
    background-color: rgba(255, 255, 255, 102); color: rgba(30, 41, 57, 102);
    border-color: rgba(209, 213, 220, 102);
}
QToolButton#toolbarOverflow {
    background-color: #ffffff; color: #1e2939; border: 1px solid #d1d5dc;
    border-bottom-color: #c4c9d2; border-radius: 4px; padding: 4px 8px; font-size: 14px;
}
*[themeRole="toolbar"][density="1"] QPushButton,
*[themeRole="toolbar"][density="1"] QToolButton#toolbarOverflow { padding: 4px 6px; font-size: 13px; }
*[themeRole="toolbar"][density="2"] QPushButton,
*[themeRole="toolbar"][density="2"] QToolButton#toolbarOverflow { padding: 3px 4px; font-size: 12px; }
QToolButton#toolbarOverflow::menu-indicator { image: none; width: 0px; }
QPushButton#toolbarDelete { color: #bf000f; }
QPushButton#toolbarDelete:disabled { color: rgba(191, 0, 15, 102); }
QPushButton[textButton="true"] {
    background: transparent; border: none; padding: 0px 2px; color: #6a7282; font-size: 14px;
}
QPushButton[textButton="true"]:hover { color: #1e2939; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    border: 1px solid #d1d5dc; border-radius: 4px; background-color: #ffffff; color: #1e2939;
}
QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 0px; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0px 2px; }
QScrollBar::handle:vertical { background: rgba(107, 114, 128, 110); border-radius: 3px; min-height: 24px; margin: 0px 1px; }
QScrollBar::handle:horizontal { background: rgba(107, 114, 128, 110); border-radius: 3px; min-width: 24px; margin: 1px 0px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QFrame[themeRole="separator"] { background-color: #d1d5dc; border: none; }
QLabel#toolbarName { font-size: 14px; font-weight: 600; }
QLabel#statusText { color: #6a7282; font-size: 11px; }
QLabel#statusText[textRole="error"] { color: #e40014; }
*[themeRole="canvasArea"] { background-color: #f3f4f6; }
QLabel#paletteHeading { color: #364153; font-size: 14px; font-weight: 600; }
QLabel[paletteRole="category"] {
color: #99a1af; font-size: 12px; font-weight: 600; }
QLabel[paletteRole="item"] {
    background-color: #ffffff; color: #1e2939; border: 1px solid #d1d5dc;
    border-bottom-color: #c4c9d2; border-radius: 4px; padding: 8px 12px; font-size: 14px;
}
QLabel#paletteNote { color: #6a7282; font-size: 12px; }
*[tabRole="tab"] { border: 1px solid transparent; border-radius: 4px; }
*[tabRole="tab"] QLabel { color: #4a5565; font-size: 12px; }
*[tabRole="tab"]:hover { background-color: #f3f4f6; }
*[tabRole="tab"][active="true"] {
    background-color: #ffffff; border: 1px solid #d1d5dc; border-bottom-color: #c4c9d2;
}
*[tabRole="tab"][active="true"] QLabel { color: #1e2939; }
*[tabRole="tab"] QLineEdit { font-size: 12px; padding: 0px 2px; }
QPushButton[tabRole="close"] {
    background: transparent; border: none; padding: 0px 2px; color: #99a1af; font-size: 12px;
}
QPushButton[tabRole="close"]:hover { color: #e40014; }
QPushButton[tabRole="add"] {
    background: transparent; border: 1px solid transparent; padding: 2px 8px; color: #4a5565;
    font-size: 14px;
}
QPushButton[tabRole="add"]:hover { background-color: #f3f4f6; }
QLabel#dialogTitle { font-size: 14px; font-weight: 600; }
QLabel#inspectorHeading { font-size: 14px; font-weight: 600; }
QLabel#inspectorEmpty { color: #6a7282; font-size: 12px; }
QLabel#inspectorComponent { font-size: 14px; font-weight: 500; }
*[themeRole="inspector"] QLabel[inspectorRole="label"] { font-size: 12px; }
*[themeRole="inspector"] QLabel[inspectorRole="warning"] {
    color: #e40014; background-color: #ffe2e2; border-radius: 4px; padding: 6px 8px;
    font-size: 12px;
}
QLabel#sketchHint { color: #6a7282; font-size: 11px; font-style: italic; }
QLabel#serialEmpty { color: #6a7282; }
*[sketchRole="serial"] { border: 1px solid #d1d5dc; border-radius: 4px; background-color: #ffffff; }
QPlainTextEdit[sketchRole="serialLines"] { border: none; background: transparent; color: #1e2939; }
QPushButton[inspectorRole="preset"] { padding: 3px 0px; font-size: 12px; }
QPushButton[inspectorRole="small"] { padding: 2px 6px; font-size: 12px; }
QToolButton[inspectorRole="stepper"] { border: none; background: transparent; padding: 0px; }
QLineEdit[inspectorRole="number"] { padding: 3px 6px; font-size: 12px; }
QComboBox#field-color { padding: 2px 6px; font-size: 12px; }
QFrame#windowNotice { background-color: #fef3c7; border: none; border-bottom: 1px solid #f59e0b; }
QFrame#windowNotice QLabel { color: #451a03; font-size: 13px; }
QFrame#windowNotice QPushButton {
    color: #451a03; background: transparent; border: 1px solid #b45309; border-radius: 4px;
    padding: 2px 8px;
}
QPushButton[plotButton="true"] { padding: 0px 6px; font-size: 11px; }
)";

// Text roles and the dialogs' own pieces. After the panels' label colour, and more specific
// than it, so a role's colour wins inside every panel.
const char* const ROLE_STYLE = R"(
QLabel[textRole="muted"], *[themeRole] QLabel[textRole="muted"] { color: #6a7282; }
QLabel[textRole="secondary"], *[themeRole] QLabel[textRole="secondary"] { color: #4a5565; }
QLabel[textRole="strong"], *[themeRole] QLabel[textRole="strong"] { color: #364153; }
QLabel[textRole="faint"], *[themeRole] QLabel[textRole="faint"] { color: #99a1af; }
QLabel[textRole="error"], *[themeRole] QLabel[textRole="error"] { color: #e40014; font-size: 12px; }
QLabel[textRole="success"], *[themeRole] QLabel[textRole="success"] { color: #008138; }
QLabel[textRole="failure"], *[themeRole] QLabel[textRole="failure"] { color: #bf000f; }
QLabel#statusText[textRole="error"] { color: #e40014; font-size: 11px; }
*[themeRole="dialogBox"] QLabel[textSize="11"] { font-size: 11px; }
*[themeRole="dialogBox"] QLabel[textSize="12"] { font-size: 12px; }
*[themeRole="dialogBox"] QLabel[textSize="14"] { font-size: 14px; }
*[themeRole="dialogBox"] QLabel[textWeight="medium"] { font-weight: 500; }
*[themeRole="dialogBox"] QLabel[textWeight="semibold"] { font-weight: 600; }
*[themeRole="dialogBox"] QLabel[textItalic="true"] { font-style: italic; }
QScrollArea[themeRole="plainScroll"], QScrollArea[themeRole="plainScroll"] > QWidget > QWidget {
    background: transparent;
}
QWidget#settingsDialog QCheckBox, QWidget#settingsDialog QLabel { font-size: 12px; }
QWidget#settingsDialog QComboBox { font-size: 12px; padding: 2px 6px; }
QLabel[settingsRole="heading"] { font-size: 12px; font-weight: 600; }
QPushButton[themeChoice="true"] {
    font-size: 12px; padding: 3px 10px; border: 1px solid #d1d5dc; background-color: #ffffff;
    color: #364153;
}
QPushButton[themeChoice="true"][current="true"] {
    border: 1px solid #54a2ff; background-color: #eff6ff; color: #1447e6;
}
QPushButton[historyButton="true"] { font-size: 12px; padding: 3px 8px; }
QPushButton[historyButton="true"][live="true"] {
    border: 1px solid #54a2ff; background-color: #eff6ff; color: #1447e6;
}
QScrollArea#serialBox { background-color: #ffffff; border: 1px solid #e5e7eb; border-radius: 4px; }
QScrollArea#serialBox > QWidget, QScrollArea#serialBox > QWidget > QWidget {
    background-color: #ffffff;
}
*[themeRole="dialogBox"] QLabel#serialText { color: #364153; background-color: #ffffff; }
QFrame#projectRow { border: 1px solid #e5e7eb; border-radius: 4px; }
QFrame#projectRow[active="true"] { border: 1px solid #54a2ff; background-color: #eff6ff; }
QPushButton#projectOpen {
    border: none; background: transparent; padding: 0px; text-align: left;
}
QFrame#projectRow QLabel#projectName { color: #1e2939; font-size: 14px; background: transparent; }
QFrame#projectRow[active="true"] QLabel[textRole="secondary"] { color: #4a5565; }
QPushButton[rowAction="true"] {
    border: none; background: transparent; padding: 2px 4px; font-size: 12px; color: #4a5565;
}
QPushButton#projectDelete { color: #e40014; }
QFrame#projectRow QPushButton#projectDelete:hover { background-color: #fef2f2; color: #e40014; }
QLineEdit#projectNameField { font-size: 14px; border: 1px solid #d1d5dc; }
QFrame#finding { border: 1px solid #d1d5dc; border-radius: 4px; background-color: #f9fafb; }
QFrame#finding:focus { border-width: 2px; }
*[themeRole="dialogBox"] QFrame#finding QLabel {
    color: #364153; font-size: 12px; background: transparent;
}
QFrame#finding[severity="error"] { border-color: #ffa3a3; background-color: #fef2f2; }
*[themeRole="dialogBox"] QFrame#finding[severity="error"] QLabel { color: #9f0712; }
QFrame#finding[severity="warning"] { border-color: #ffd236; background-color: #fffbeb; }
*[themeRole="dialogBox"] QFrame#finding[severity="warning"] QLabel { color: #953d00; }
*[themeRole="dialogBox"] QLabel#lessonHint {
    background-color: #eff6ff; color: #193cb8; font-size: 12px; border-radius: 4px; padding: 8px;
}
QPushButton[lessonButton="true"] {
    text-align: left; font-size: 12px; padding: 4px 8px; border: none; background: transparent;
}
QPushButton[lessonButton="true"][shown="true"] { background-color: #dbeafe; color: #1c398e; }
QWidget#learnDialog QCheckBox { font-size: 12px; }
QPushButton[buttonSize="small"] { padding: 2px 6px; font-size: 12px; }
QFrame[faceRole] { border-radius: 4px; }
QFrame[faceRole="white"] { background-color: #ffffff; border: 1px solid #e5e7eb; }
QFrame[faceRole="amber"] { background-color: #fffbeb; border: 1px solid #fee685; }
QFrame[faceRole="passed"] { background-color: #f0fdf4; border: 1px solid #7bf1a8; }
QFrame[faceRole="failed"] { background-color: #fef2f2; border: 1px solid #ffa3a3; }
*[themeRole] QFrame[faceRole] QLabel { background: transparent; }
*[themeRole] QFrame[faceRole="white"] QLabel { color: #1e2939; }
*[themeRole] QFrame[faceRole="white"] QLabel[faceText="muted"] { color: #6a7282; }
*[themeRole] QFrame[faceRole="amber"] QLabel { color: #953d00; }
*[themeRole] QFrame[faceRole="amber"] QLabel[faceText="muted"] { color: #b75000; }
*[themeRole] QFrame[faceRole="passed"] QLabel { color: #016630; }
*[themeRole] QFrame[faceRole="failed"] QLabel { color: #9f0712; }
QLabel[faceRole="white"] {
    background-color: #ffffff; border: 1px solid #e5e7eb; border-radius: 4px; padding: 8px;
}
QLabel[faceRole="white"][textSize="12"] { font-size: 12px; }
QLabel[faceRole="white"][textSize="14"] { font-size: 14px; }
QScrollArea#chatConversation { background-color: #ffffff; border: 1px solid #e5e7eb; border-radius: 4px; }
QWidget#chatMessages { background-color: #ffffff; }
*[themeRole] QLabel[chatRole="note"] { color: #6a7282; font-size: 12px; font-style: italic; }
*[themeRole] QLabel[chatRole="user"], *[themeRole] QLabel[chatRole="assistant"] {
    border-radius: 6px; padding: 6px 8px; font-size: 12px;
}
*[themeRole] QLabel[chatRole="user"] { background-color: #dbeafe; color: #1c398e; }
*[themeRole] QLabel[chatRole="assistant"] { background-color: #f3f4f6; color: #1e2939; }
QPushButton[chatRole="copy"], QPushButton[chatRole="copy"]:hover {
    color: #4a5565; font-size: 11px; background: transparent; padding: 0px 2px; border: none;
}
QPushButton[chatRole="copy"]:hover { color: #1e2939; }
)";

// Dark themes give buttons and the canvas surround their own panel colours instead of the
// light theme's white faces and light grey.
QString darkSurfaces(const ThemeColors& c) {
    // The three faces lie 8, 14 and 20 % of the way from the panel to the text colour, so hover
    // and pressed stand out more and more from the panel in any dark theme. A panel channel of
    // 0x17 with a text channel of 0xed gives 23 + 214 * 0.08, about 40 (0x28), then about 53
    // (0x35) and 66 (0x42).
    const QColor face = mixColors(c.panelBg, c.foreground, 0.08);
    const QColor hover = mixColors(c.panelBg, c.foreground, 0.14);
    const QColor pressed = mixColors(c.panelBg, c.foreground, 0.2);
    // The seven arguments fill %1 to %7 in order, so a new placeholder must keep its number and
    // its argument in step. The flat buttons are made transparent again after the hover, pressed
    // and disabled rules: an attribute and a state weigh the same in a selector, so the later rule
    // wins, and without this block those states would give flat buttons a solid face. Disabled
    // text lies 60 % of the way from the text colour to the panel: 0xed towards 0x17 gives about
    // 0x6d.
    return QStringLiteral(
               "QPushButton, QToolButton#toolbarOverflow { background-color: %1; color: %2;"
               " border: 1px solid %3; }\n"
               "QPushButton:hover { background-color: %4; }\n"
               "QPushButton:pressed { background-color: %5; }\n"
               "QPushButton:disabled { background-color: %1; color: %6; border-color: %3; }\n"
               "QPushButton[textButton=\"true\"], QPushButton[tabRole=\"close\"],"
               " QPushButton[tabRole=\"add\"], QPushButton[rowAction=\"true\"],"
               " QPushButton#projectOpen, QPushButton[lessonButton=\"true\"]"
               " { background: transparent; border: none; }\n"
               "QLabel[paletteRole=\"item\"] { background-color: %1; color: %2;"
               " border: 1px solid %3; }\n"
               "*[themeRole=\"canvasArea\"] { background-color: %7; }\n"
               "*[tabRole=\"tab\"]:hover { background-color: %4; }\n"
               "*[tabRole=\"tab\"][active=\"true\"] { background-color: %1; border: 1px solid %3; "
               "}\n"
               "*[tabRole=\"tab\"][active=\"true\"] QLabel { color: %2; }\n")
        .arg(hex(face), hex(c.foreground), hex(c.panelBorder), hex(hover), hex(pressed),
             hex(mixColors(c.foreground, c.panelBg, 0.6)), hex(c.background));
}

}  // namespace

QColor mixColors(const QColor& a, const QColor& b, double t) {
    // Only red, green and blue are mixed. The alpha of both colours is ignored and the result is
    // opaque.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Matches the whole key, case included: "dark" is a theme, "Dark" (its label) and an empty key are
// not. Use it to tell a real light theme from the fallback of themeColors, which gives no sign
// that it fell back.
bool isThemeKey(std::string_view key) {
    return themeTable().find(key) != themeTable().end();
}

const ThemeColors& themeColors(std::string_view key) {
    const auto& table = themeTable();
    auto found = table.find(key);
    // The light row is dereferenced without a check, so it must stay in the table whatever other
    // themes come or go.
    return found != table.end() ? found->second : table.find("light")->second;
}

// The reference is to the live key, so its text changes with the next applyTheme; copy it to
// compare the theme before and after a switch.
const std::string& activeTheme() {
    return activeKey();
}

// Unlike the key, the row returned here does not follow a switch: a reference kept across
// applyTheme still shows the old theme's colours. Ask again once themeApplied arrives.
const ThemeColors& activeThemeColors() {
    return themeColors(activeKey());
}

// Only builds text: it neither touches the active key nor styles anything, so a sheet can be made
// for colours that are not in use. The blocks run from general to particular, with the contrast
// rules last so that they can override what comes before them.
QString themeStyleSheet(const ThemeColors& c) {
    // Two complete declarations, each with its semicolon, so the fragment can stand alone in a
    // rule or be followed by more declarations.
    const QString panel =
        QStringLiteral("background-color: %1; color: %2;").arg(hex(c.panelBg), hex(c.foreground));
    // The fixed rules go in first, so each themed rule of equal weight that follows replaces them.
    QString sheet = QString::fromUtf8(FIXED_STYLE);
    sheet +=
        QStringLiteral("*[themeRole=\"page\"] { background-color: %1; }\n").arg(hex(c.background));
    // "border: none" must come before the single edge: it clears all four sides, and placed after
    // border-bottom it would remove the line as well. The palette and the inspector below follow
    // the same order.
    sheet += QStringLiteral(
                 "*[themeRole=\"toolbar\"], *[themeRole=\"tabs\"] { %1 border: none;"
                 " border-bottom: 1px solid %2; }\n")
                 .arg(panel, hex(c.panelBorder));
    sheet += QStringLiteral(
                 "*[themeRole=\"palette\"] { %1 border: none; border-right: 1px solid %2; }\n")
                 .arg(panel, hex(c.panelBorder));
    sheet += QStringLiteral(
                 "*[themeRole=\"inspector\"] { %1 border: none; border-left: 1px solid %2; }\n")
                 .arg(panel, hex(c.panelBorder));
    // An attribute selector with "=" compares the whole value, so the "palette" rule does not
    // reach "paletteContent". These inner widgets need the face named again, and get no edge line,
    // which stays with the outer panel.
    sheet += QStringLiteral(
                 "*[themeRole=\"paletteContent\"], *[themeRole=\"inspectorContent\"] { %1 }\n")
                 .arg(panel);
    sheet += QStringLiteral("*[themeRole=\"dialogBox\"] { %1 border: none; border-radius: 4px; }\n")
                 .arg(panel);
    // A "divider" follows the theme's border colour, while a "separator" in FIXED_STYLE keeps its
    // one grey.
    sheet += QStringLiteral("*[themeRole=\"divider\"] { background-color: %1; border: none; }\n")
                 .arg(hex(c.panelBorder));
    // Panel text that has no fixed colour of its own follows the theme.
    sheet += QStringLiteral(
                 "*[themeRole=\"toolbar\"] QLabel, *[themeRole=\"inspector\"] QLabel,"
                 " *[themeRole=\"dialogBox\"] QLabel { color: %1; }\n")
                 .arg(hex(c.foreground));
    // The short form of each role, such as QLabel[textRole="muted"], has one type and one
    // attribute, just like the panel label rule above, and wins only by coming later. The long
    // form with *[themeRole] has two attributes and wins wherever it stands.
    sheet += QString::fromUtf8(ROLE_STYLE);
    // Lesson buttons lie flat on the panel in its text colour; the shown one has its own face.
    sheet += QStringLiteral(
                 "QPushButton[lessonButton=\"true\"][shown=\"false\"] { color: %1; }\n"
                 "QPushButton[lessonButton=\"true\"][shown=\"false\"]:hover"
                 " { background-color: %2; }\n")
                 .arg(hex(c.foreground), hex(c.panelBorder));
    // Has to follow both fixed sheets. The plain QPushButton rule here weighs the same as the one
    // in FIXED_STYLE, so only its later place turns the white face into the panel's. Rules with an
    // id or an attribute, such as the red text of toolbarDelete, still outweigh it.
    if (isDarkTheme(c)) sheet += darkSurfaces(c);
    // Answers sit on a white face of their own: in the theme's text colour where that reads on
    // white, otherwise in the light theme's dark text.
    const QColor answerText =
        contrastRatio(c.foreground, Qt::white) >= MIN_TEXT_CONTRAST ? c.foreground : rgb(0x1e2939);
    // Two attributes outweigh the panel label rule, and the later place beats the text roles of
    // the same weight, so an answer takes this colour even when it carries a role. By the test
    // above, 0x39ff14 reaches only about 1.4:1 on white and gives way to 0x1e2939, while 0x171717
    // reaches about 17.9:1 and stays.
    sheet += QStringLiteral("*[themeRole] QLabel[faceRole=\"white\"] { color: %1; }\n")
                 .arg(hex(answerText));
    // File dialogs are windows of their own, yet their labels sit under a themed panel and
    // take its text colour: they get the panel's face too, so "Look in:" reads in every theme.
    sheet += QStringLiteral(
                 "QFileDialog, QFileDialog QWidget { background-color: %1; color: %2; }\n"
                 "QFileDialog QAbstractItemView, QFileDialog QLineEdit, QFileDialog QComboBox {"
                 " background-color: %3; color: %2; border: 1px solid %4;"
                 " selection-background-color: %4; selection-color: %2; }\n"
                 "QFileDialog QPushButton { border: 1px solid %4;"
                 " border-radius: 4px; padding: 3px 8px; }\n"
                 "QFileDialog QHeaderView::section { background-color: %1; color: %2;"
                 " border: none; border-bottom: 1px solid %4; padding: 2px 4px; }\n")
                 .arg(hex(c.panelBg), hex(c.foreground), hex(c.canvasBg), hex(c.panelBorder));
    // Face and text colour are set as a pair, as for the file dialogs, so a message box never
    // shows one theme's text on another face.
    sheet += QStringLiteral("QMessageBox { %1 } QMessageBox QLabel { color: %2; }\n")
                 .arg(panel, hex(c.foreground));
    // Fixed colours that would be unreadable on a dark panel give way to the theme's own.
    sheet += contrastStyleSheet(c);
    return sheet;
}

// Call it on the GUI thread, since it restyles the widgets. There is no shortcut for the key
// already in use: the sheet is rebuilt and the signal sent again. The choice is not written to the
// store; a caller that wants it back at the next start must save it under THEME_STORAGE_KEY.
void applyTheme(std::string_view key) {
    // Stored as given. For a key that is not a theme, both colour lookups below fall back to light
    // while activeTheme returns the unknown key, so check with isThemeKey first.
    activeKey() = std::string(key);
    // The cast gives null when there is no application object or it is not a QApplication, as in a
    // program without widgets. The key still changes and the signal is still sent; only the
    // styling is left out.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The editor rules go last. *[sketchRole="serial"] is in FIXED_STYLE too with the same
        // weight, so the later one supplies the background while the border and radius given there
        // remain.
        app->setStyleSheet(themeStyleSheet(themeColors(key)) + editorStyleSheet(editorColors(key)));
    }
    // Sent last, so a directly connected slot that reads activeTheme or activeThemeColors, or
    // measures a restyled widget, already meets the new theme.
    emit ThemeNotifier::instance().themeApplied(QString::fromStdString(activeKey()));
}

// Gives a key that is sure to be in themeTable, so the result can go straight to applyTheme.
std::string loadTheme(KeyValueStore& store) {
    auto stored = store.get(THEME_STORAGE_KEY);
    // The order of the tests matters: the read must have succeeded before its value is looked at,
    // and the value must be present before it is dereferenced. A failed read, nothing stored and a
    // key that is no longer a theme all end in light, with no error passed on.
    if (stored.ok() && stored.value() && isThemeKey(*stored.value())) return *stored.value();
    return "light";
}

ThemeNotifier& ThemeNotifier::instance() {
    // One notifier for the whole program, made on first use, so it makes no difference whether a
    // listener connects before or after the first applyTheme creates it. It is static: callers
    // connect to it but must never delete it.
    static ThemeNotifier notifier;
    return notifier;
}

}  // namespace voltaro
