/*
 * Small label and layout helpers for the assistant's widgets. Text is shown as plain text, so
 * markup in it appears literally, and optional text decides whether an error label or answer box
 * is visible.
 */
#include "ui/ai/ai_widgets.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/dialogs/dialog_style.h"

namespace voltaro {

// The explicit length keeps any zero bytes inside the text from ending it early.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QHBoxLayout* buttonRow(QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    // The stretch takes the spare width, so the button is not widened to fill the row.
    row->addStretch(1);
    return row;
}

QLabel* greyLabel(const QString& text, int pixelSize, bool italic) {
    QLabel* label = plainLabel(text);
    setTextStyle(label, "muted", pixelSize, nullptr, italic);
    return label;
}

QLabel* errorLabel() {
    QLabel* label = plainLabel();
    label->setProperty("textRole", "error");
    label->hide();
    return label;
}

// No error clears and hides the label; an error that is an empty string still shows it.
void showError(QLabel* label, const std::optional<std::string>& error) {
    label->setText(error ? fromUtf8(*error) : QString());
    label->setVisible(error.has_value());
}

AnswerBox::AnswerBox(int pixelSize, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setProperty("faceRole", "white");
    setProperty("textSize", QString::number(pixelSize));
    // Stays hidden until showText receives a value, and is hidden again when given none.
    hide();
}

void AnswerBox::showText(const std::optional<std::string>& text) {
    setText(text ? fromUtf8(*text) : QString());
    setVisible(text.has_value());
}

}  // namespace voltaro
