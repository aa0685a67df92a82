#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace voltaro {

// A number field as the inspector uses it: free typing (a value below the minimum is kept as
// typed) and two stepper arrows that step from the shown value and never go below the
// minimum. Every change of the text, typed or stepped, is reported; leaving the field is
// reported once per edit.
class NumberField : public QWidget {
    Q_OBJECT
  public:
    NumberField(double minimum, double step, QWidget* parent = nullptr);

    // The text read as a number: empty or unreadable text reads 0.
    double value() const;
    QString text() const;
    // Shows the value unless the text already reads as it, so a half-typed "4." or an empty
    // field is left alone while it means the stored number.
    void showValue(double value);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* stepUpButton() const { return up_; }
    QToolButton* stepDownButton() const { return down_; }

    void stepBy(int steps);
    // Names the field and its arrows for screen readers after the label it stands under.
    void setAccessibleLabel(const QString& label);

  signals:
    void valueEdited(double value);
    void editingLeft();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    double minimum_;
    double step_;
    QLineEdit* edit_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// The number a field's text stands for: empty or unreadable text is 0.
double readFieldNumber(const QString& text);

}  // namespace voltaro
