#include "ui/shell/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace voltaro {

namespace {

bool isGuarded(QObject* object) {
    return qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSlider*>(object) ||
           qobject_cast<QAbstractSpinBox*>(object);
}

// A scroll bar is a slider too, but the wheel over it is what scrolls; it stays as it is.
bool isScrollBarLike(QObject* object) {
    return object->inherits("QScrollBar");
}

class WheelGuard : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !isGuarded(watched) || isScrollBarLike(watched)) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Polish) {
            // A click or Tab gives focus; the wheel alone never does.
            widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || widget->hasFocus()) return false;
        // Unfocused: the wheel scrolls the nearest scroll area around the control (the
        // dialog's body, the inspector), or, with none, travels on unaccepted as any wheel a
        // widget does not take.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            if (!area) continue;
            auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = area->viewport();
            const QPointF at = widget->mapTo(viewport, wheel->position());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(),
                               wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source());
            QApplication::sendEvent(viewport, &passed);
            return true;
        }
        event->ignore();
        return true;
    }
};

}  // namespace

void installWheelGuard(QApplication& app) {
    const QString name = QStringLiteral("voltaroWheelGuard");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* guard = new WheelGuard(&app);
    guard->setObjectName(name);
    app.installEventFilter(guard);
}

}  // namespace voltaro
