#include "ui/inspector/number_field.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/format.h"

namespace voltaro {

double readFieldNumber(const QString& text) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

NumberField::NumberField(double minimum, double step, QWidget* parent)
    : QWidget(parent), minimum_(minimum), step_(step) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    edit_ = new QLineEdit;
    edit_->setProperty("inspectorRole", "number");
    // Only the characters of a decimal number; what they spell is read leniently.
    edit_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]*)?")), edit_));
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    // A click on an arrow finds the field itself as the one to focus, which stays in the edit.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(edit_);

    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto makeArrow = [&](Qt::ArrowType type, const char* name) {
        auto* button = new QToolButton;
        button->setArrowType(type);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("inspectorRole", "stepper");
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setFixedSize(16, 12);
        arrows->addWidget(button);
        return button;
    };
    up_ = makeArrow(Qt::UpArrow, "stepUp");
    down_ = makeArrow(Qt::DownArrow, "stepDown");
    row->addLayout(arrows);

    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { emit valueEdited(readFieldNumber(text)); });
    connect(up_, &QToolButton::clicked, this, [this]() { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this]() { stepBy(-1); });
}

double NumberField::value() const {
    return readFieldNumber(edit_->text());
}

QString NumberField::text() const {
    return edit_->text();
}

void NumberField::showValue(double number) {
    if (edit_->text().trimmed().isEmpty() ? number == 0 : value() == number) return;
    edit_->setText(QString::fromStdString(formatPlainNumber(number)));
}

void NumberField::stepBy(int steps) {
    // The arrows edit the field as typing does, so the field takes focus for the edit and
    // leaving it afterwards closes the edit.
    edit_->setFocus(Qt::OtherFocusReason);
    double next = value() + steps * step_;
    // Steps of 0.1 or 0.001 add up to binary noise; keep the digits a step can make.
    next = std::round(next * 1e9) / 1e9;
    next = std::max(minimum_, next);
    edit_->setText(QString::fromStdString(formatPlainNumber(next)));
    emit valueEdited(next);
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusOut) {
            emit editingLeft();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NumberField::setAccessibleLabel(const QString& label) {
    // The field itself takes focus on a click on its arrows, so it is named too.
    setAccessibleName(label);
    edit_->setAccessibleName(label);
    up_->setAccessibleName(QStringLiteral("Increase ") + label);
    down_->setAccessibleName(QStringLiteral("Decrease ") + label);
}

}  // namespace voltaro
