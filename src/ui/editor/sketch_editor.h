#pragma once

#include <optional>

#include <QPlainTextEdit>

namespace voltaro {

class SketchHighlighter;

// The monospace face of the sketch editor and the serial monitor, at a pixel size.
QFont monospaceFont(int pixelSize, bool italic = false);

// The line of an error text that begins "Line N:", if it does.
std::optional<int> errorLineOf(const QString& error);

// The multi-line field a board's sketch is edited in, as sketch IDEs have it: monospace at
// 12 pixels, highlighted, line numbers in a gutter, the error line marked there and
// underlined, Tab as two spaces, Enter keeping the indentation (one more after "{"), "}"
// stepping back out, and Ctrl+/ turning the selected lines into comments and back.
class SketchEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int FONT_PIXELS = 12;
    static constexpr int VISIBLE_ROWS = 10;
    static constexpr const char* INDENT = "  ";

    explicit SketchEditor(QWidget* parent = nullptr);

    // Replaces the whole text as a load, not as an edit: no edited signal, and the cursor
    // stays near where it was.
    void loadText(const QString& text);

    // Marks a line (1-based) as the board's error line with the error as the mark's tooltip;
    // none clears the mark. A line past the end marks nothing.
    void setErrorMark(std::optional<int> line, const QString& text);
    std::optional<int> errorLine() const { return errorLine_; }
    QString errorText() const { return errorText_; }
    // The tooltip the gutter shows at a point of it (empty away from the error mark).
    QString gutterToolTipAt(QPoint gutterPoint) const;

    QWidget* gutter() const { return gutter_; }
    int gutterWidth() const;
    SketchHighlighter* highlighter() const { return highlighter_; }

  signals:
    // The user changed the text (typing, pasting, the editor's own undo).
    void edited();
    // Focus went elsewhere: the end of one edit.
    void focusLeft();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class LineNumberGutter;
    void paintGutter(QPaintEvent* event);
    void updateGutterWidth();
    void updateGutter(const QRect& rect, int dy);
    void refreshErrorUnderline();
    void applyThemeColors();

    void newLineKeepingIndent();
    void closeBrace();
    void toggleLineComments();
    int lineAt(QPoint gutterPoint) const;

    bool loading_ = false;
    QWidget* gutter_ = nullptr;
    SketchHighlighter* highlighter_ = nullptr;
    std::optional<int> errorLine_;
    QString errorText_;
};

}  // namespace voltaro
