#include "ui/ai/ai_widgets.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/dialogs/dialog_style.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {

namespace {

const QColor WHITE(0xff, 0xff, 0xff);
const QColor LIGHT_FOREGROUND(0x1e, 0x29, 0x39);

}  // namespace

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
    row->addStretch(1);
    return row;
}

QLabel* greyLabel(const QString& text, int pixelSize, bool italic) {
    QLabel* label = plainLabel(text);
    followTheme(label, [label, pixelSize, italic]() {
        label->setStyleSheet(panelTextStyle("#6a7282", pixelSize) +
                             (italic ? QStringLiteral(" font-style: italic;") : QString()));
    });
    return label;
}

QLabel* errorLabel() {
    QLabel* label = plainLabel();
    label->setProperty("textRole", "error");
    label->hide();
    return label;
}

void showError(QLabel* label, const std::optional<std::string>& error) {
    label->setText(error ? fromUtf8(*error) : QString());
    label->setVisible(error.has_value());
}

AnswerBox::AnswerBox(int pixelSize, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    followTheme(this, [this, pixelSize]() {
        const QColor& foreground = activeThemeColors().foreground;
        const QColor text = contrastRatio(foreground, WHITE) >= MIN_READABLE_CONTRAST
                                ? foreground
                                : LIGHT_FOREGROUND;
        setStyleSheet(QStringLiteral("QLabel { background-color: #ffffff; color: %1;"
                                     " border: 1px solid #e5e7eb; border-radius: 4px;"
                                     " padding: 8px; font-size: %2px; }")
                          .arg(cssColor(text))
                          .arg(pixelSize));
    });
    hide();
}

void AnswerBox::showText(const std::optional<std::string>& text) {
    setText(text ? fromUtf8(*text) : QString());
    setVisible(text.has_value());
}

}  // namespace voltaro
