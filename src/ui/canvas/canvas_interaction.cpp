#include "ui/canvas/canvas_interaction.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace voltaro {

ShortcutAction shortcutFor(int key, Qt::KeyboardModifiers modifiers) {
    // On macOS Qt reports Cmd as Control and Control as Meta; either counts.
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return ShortcutAction::None;
    if (modifiers & Qt::AltModifier) return ShortcutAction::None;
    if (key == Qt::Key_Z)
        return (modifiers & Qt::ShiftModifier) ? ShortcutAction::Redo : ShortcutAction::Undo;
    if (key == Qt::Key_Y) return ShortcutAction::Redo;
    return ShortcutAction::None;
}

bool isInputControl(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
            return true;
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return true;
        if (w->isWindow()) break;
    }
    return false;
}

}  // namespace voltaro
