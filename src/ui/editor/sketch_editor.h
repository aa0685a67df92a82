#pragma once

#include <optional>

#include <QPlainTextEdit>

namespace voltaro {

// The monospace face of the sketch editor and the serial monitor, at a pixel size.
QFont monospaceFont(int pixelSize, bool italic = false);

// The multi-line field a board's sketch is edited in: monospace at 12 pixels, no wrapping.
class SketchEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int FONT_PIXELS = 12;
    static constexpr int VISIBLE_ROWS = 10;

    explicit SketchEditor(QWidget* parent = nullptr);

    // Replaces the whole text as a load, not as an edit: no edited signal, and the cursor
    // stays near where it was.
    void loadText(const QString& text);

  signals:
    // The user changed the text (typing, pasting, the editor's own undo).
    void edited();
    // Focus went elsewhere: the end of one edit.
    void focusLeft();

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool loading_ = false;
};

}  // namespace voltaro
