#pragma once
// Pieces the AI dialogs and blocks share: grey notes, the red error line, the white answer box,
// and the store subscriptions that end with their widget.

#include <optional>
#include <string>

#include <QLabel>
#include <QString>

class QHBoxLayout;
class QPushButton;

namespace voltaro {

// Grey text (the theme's muted role) of the given size, optionally italic.
QLabel* greyLabel(const QString& text, int pixelSize, bool italic = false);
// The red error line; hidden while there is no error.
QLabel* errorLabel();
void showError(QLabel* label, const std::optional<std::string>& error);

// A white box holding a text with its line breaks and spaces kept (pixelSize 12 or 14). Its
// text is the theme's foreground where that reads on white, and the light theme's dark text
// where it does not (the dark themes' light foreground would vanish).
class AnswerBox : public QLabel {
  public:
    explicit AnswerBox(int pixelSize = 12, QWidget* parent = nullptr);
    void showText(const std::optional<std::string>& text);
};

QString fromUtf8(const std::string& text);

// A word-wrapped label that shows its text as it is (no rich text).
QLabel* plainLabel(const QString& text = QString());
// A row holding the button at its left.
QHBoxLayout* buttonRow(QPushButton* button);

}  // namespace voltaro
