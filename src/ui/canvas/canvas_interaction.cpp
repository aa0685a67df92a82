/*
 * Turns key presses into circuit shortcuts and tells which widgets keep typed keys to themselves.
 * A key event first goes through latinKey, which swaps a non-Latin key for the US letter or digit
 * at the same place, read from the platform's native code; shortcutFor then matches that key and
 * its modifiers to an action. isInputControl is a separate test on a widget and its parents.
 * Nothing here keeps state or carries out an action.
 */
#include "ui/canvas/canvas_interaction.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include <array>
#include <utility>

namespace voltaro {
namespace {

// Qt's codes for these keys equal the ASCII capitals and digits, so latinKey can test a Windows
// virtual key code with the same ranges.
bool isLatinLetterOrDigit(int key) {
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

// Hardware key codes of the US letter and digit keys. X11 and Wayland give the evdev code
// plus 8 as the scan code; macOS gives its ANSI virtual key codes.
constexpr std::array<std::pair<unsigned, int>, 36> X11_KEYCODES{{
    {10, Qt::Key_1}, {11, Qt::Key_2}, {12, Qt::Key_3}, {13, Qt::Key_4}, {14, Qt::Key_5},
    {15, Qt::Key_6}, {16, Qt::Key_7}, {17, Qt::Key_8}, {18, Qt::Key_9}, {19, Qt::Key_0},
    {24, Qt::Key_Q}, {25, Qt::Key_W}, {26, Qt::Key_E}, {27, Qt::Key_R}, {28, Qt::Key_T},
    {29, Qt::Key_Y}, {30, Qt::Key_U}, {31, Qt::Key_I}, {32, Qt::Key_O}, {33, Qt::Key_P},
    {38, Qt::Key_A}, {39, Qt::Key_S}, {40, Qt::Key_D}, {41, Qt::Key_F}, {42, Qt::Key_G},
    {43, Qt::Key_H}, {44, Qt::Key_J}, {45, Qt::Key_K}, {46, Qt::Key_L}, {52, Qt::Key_Z},
    {53, Qt::Key_X}, {54, Qt::Key_C}, {55, Qt::Key_V}, {56, Qt::Key_B}, {57, Qt::Key_N},
    {58, Qt::Key_M},
}};
// Code 0x00 is a real key here (A), so on macOS a zero code cannot be taken as a missing one.
constexpr std::array<std::pair<unsigned, int>, 36> MAC_KEYCODES{{
    {0x12, Qt::Key_1}, {0x13, Qt::Key_2}, {0x14, Qt::Key_3}, {0x15, Qt::Key_4}, {0x17, Qt::Key_5},
    {0x16, Qt::Key_6}, {0x1A, Qt::Key_7}, {0x1C, Qt::Key_8}, {0x19, Qt::Key_9}, {0x1D, Qt::Key_0},
    {0x0C, Qt::Key_Q}, {0x0D, Qt::Key_W}, {0x0E, Qt::Key_E}, {0x0F, Qt::Key_R}, {0x11, Qt::Key_T},
    {0x10, Qt::Key_Y}, {0x20, Qt::Key_U}, {0x22, Qt::Key_I}, {0x1F, Qt::Key_O}, {0x23, Qt::Key_P},
    {0x00, Qt::Key_A}, {0x01, Qt::Key_S}, {0x02, Qt::Key_D}, {0x03, Qt::Key_F}, {0x05, Qt::Key_G},
    {0x04, Qt::Key_H}, {0x26, Qt::Key_J}, {0x28, Qt::Key_K}, {0x25, Qt::Key_L}, {0x06, Qt::Key_Z},
    {0x07, Qt::Key_X}, {0x08, Qt::Key_C}, {0x09, Qt::Key_V}, {0x0B, Qt::Key_B}, {0x2D, Qt::Key_N},
    {0x2E, Qt::Key_M},
}};

// Gives 0 when the code is not in the table; no entry maps to 0, so the caller can tell the two
// apart.
int lookUp(const std::array<std::pair<unsigned, int>, 36>& table, unsigned code) {
    for (const auto& [native, key] : table)
        if (native == code) return key;
    return 0;
}

}  // namespace

int latinKey(const QKeyEvent& event) {
    const int key = event.key();
    if (isLatinLetterOrDigit(key)) return key;
    const QString platform = QGuiApplication::platformName();
    int found = 0;
    if (platform == QLatin1String("windows")) {
        // Windows' virtual key codes of letter and digit keys are their ASCII capitals.
        const int vk = static_cast<int>(event.nativeVirtualKey());
        // On a Russian layout the key at Z's place reports a Cyrillic letter (0x42F) as its key
        // but 0x5A as its virtual code, which is Qt::Key_Z.
        if (isLatinLetterOrDigit(vk)) found = vk;
    } else if (platform == QLatin1String("cocoa")) {
        found = lookUp(MAC_KEYCODES, event.nativeVirtualKey());
    } else if (event.nativeScanCode() != 0) {
        found = lookUp(X11_KEYCODES, event.nativeScanCode());
    }
    // Only a key that is not a letter of its own layout's script borrows the Latin one: on a
    // French layout the key marked A stays A, wherever it sits.
    if (found != 0 && (key == 0 || key > 0x7f)) return found;
    // Arrows, Escape and the like also lie above 0x7f, but their native codes match no letter or
    // digit, so `found` stays 0 and they come through unchanged.
    return key;
}

ShortcutAction shortcutFor(int key, Qt::KeyboardModifiers modifiers) {
    // On macOS Qt reports Cmd as Control and Control as Meta; either counts.
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return ShortcutAction::None;
    // AltGr arrives as Ctrl+Alt on Windows; turning Alt away lets such a combination type its
    // character.
    if (modifiers & Qt::AltModifier) return ShortcutAction::None;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Z:
            return shift ? ShortcutAction::Redo : ShortcutAction::Undo;
        case Qt::Key_Y:
            return ShortcutAction::Redo;
        case Qt::Key_A:
            return shift ? ShortcutAction::None : ShortcutAction::SelectAll;
        case Qt::Key_C:
            return shift ? ShortcutAction::None : ShortcutAction::Copy;
        case Qt::Key_X:
            return shift ? ShortcutAction::None : ShortcutAction::Cut;
        case Qt::Key_V:
            return shift ? ShortcutAction::None : ShortcutAction::Paste;
        case Qt::Key_D:
            return shift ? ShortcutAction::None : ShortcutAction::Duplicate;
        case Qt::Key_0:
            return ShortcutAction::ZoomToFit;
        case Qt::Key_1:
            return ShortcutAction::ZoomToActualSize;
        default:
            return ShortcutAction::None;
    }
}

ShortcutAction shortcutFor(const QKeyEvent& event) {
    return shortcutFor(latinKey(event), event.modifiers());
}

// Climbs from the widget towards its window, because focus may sit on an inner child, such as the
// editor of a spin box. Null gives false.
bool isInputControl(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
            return true;
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return true;
        // A dialog's parentWidget is the widget that owns it, so climbing on would judge the
        // dialog by controls in another window.
        if (w->isWindow()) break;
    }
    return false;
}

}  // namespace voltaro
