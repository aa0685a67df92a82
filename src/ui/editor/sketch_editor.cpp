#include "ui/editor/sketch_editor.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>

namespace voltaro {

QFont monospaceFont(int pixelSize, bool italic) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    return font;
}

SketchEditor::SketchEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("sketchEditor"));
    setProperty("sketchRole", "editor");
    setFont(monospaceFont(FONT_PIXELS));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    // Ten rows of text plus the frame.
    const int rowHeight = fontMetrics().lineSpacing();
    setMinimumHeight(rowHeight * VISIBLE_ROWS + 2 * frameWidth() + 8);
    connect(this, &QPlainTextEdit::textChanged, this, [this]() {
        if (!loading_) emit edited();
    });
}

void SketchEditor::loadText(const QString& text) {
    if (text == toPlainText()) return;
    const int position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    verticalScrollBar()->setValue(scroll);
}

void SketchEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusLeft();
}

}  // namespace voltaro
