#pragma once

#include <Qt>

class QWidget;

namespace voltaro {

enum class ShortcutAction { None, Undo, Redo };

// The window-wide circuit shortcuts: Ctrl/Cmd+Z undoes, Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y (with
// or without Shift) redo. Alt keeps its own meaning and makes no shortcut.
ShortcutAction shortcutFor(int key, Qt::KeyboardModifiers modifiers);

// Widgets that keep typed keys for themselves (text and number fields, check boxes, sliders,
// combo boxes, text areas, and anything inside one): the circuit shortcuts do not fire from them.
bool isInputControl(const QWidget* widget);

}  // namespace voltaro
