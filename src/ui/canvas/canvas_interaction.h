#pragma once

#include <Qt>

class QKeyEvent;
class QWidget;

namespace voltaro {

enum class ShortcutAction {
    None,
    Undo,
    Redo,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Duplicate,
    ZoomToFit,
    ZoomToActualSize,
};

// The window-wide circuit shortcuts, with Ctrl (Cmd on macOS): Z undoes, Shift+Z and Y (with
// or without Shift) redo, A selects all, C/X/V copy, cut and paste, D duplicates, 0 fits the
// circuit into the view and 1 shows it at 100 %. Alt keeps its own meaning and makes no
// shortcut. `key` is the key's Latin letter or digit (Qt::Key_A.., Qt::Key_0..).
ShortcutAction shortcutFor(int key, Qt::KeyboardModifiers modifiers);
// The same for a typed key on any keyboard layout.
ShortcutAction shortcutFor(const QKeyEvent& event);

// The Latin letter or digit key (Qt::Key_A..Qt::Key_Z, Qt::Key_0..Qt::Key_9) at the pressed
// key's place on a US keyboard, so that Ctrl+Z and R mean the same key on a Cyrillic, Greek or
// any other layout: the key itself when it is one, otherwise read from the platform's key
// code. The key code as given for other keys.
int latinKey(const QKeyEvent& event);

// Widgets that keep typed keys for themselves (text and number fields, check boxes, sliders,
// combo boxes, text areas, and anything inside one): the circuit shortcuts do not fire from them.
bool isInputControl(const QWidget* widget);

}  // namespace voltaro
