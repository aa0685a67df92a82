/*
 * Builds a code field on QPlainTextEdit with a line-number gutter, one error mark and its own
 * handling of Tab, Enter, "}" and the comment shortcut. The gutter widget holds no data: it passes
 * paint and tooltip events back to the editor, which walks the text blocks from the first visible
 * one. Changes go out as edited(), while loadText() raises loading_ to keep that signal quiet. The
 * error mark is stored as a line number, so the underline is rebuilt after a load, a new line
 * count or a theme change.
 */
#include "ui/editor/sketch_editor.h"

#include <algorithm>

#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include "ui/editor/sketch_highlighter.h"
#include "ui/shell/editor_colors.h"
#include "ui/shell/themes.h"

namespace voltaro {

QFont monospaceFont(int pixelSize, bool italic) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Qt tries the families in order; the style hint and fixed pitch steer the choice if none is
    // installed.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    return font;
}

std::optional<int> errorLineOf(const QString& error) {
    static const QRegularExpression pattern(QStringLiteral("^Line (\\d+):"));
    const QRegularExpressionMatch match = pattern.match(error);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const int line = match.captured(1).toInt(&ok);
    // A number too large for int fails the conversion and counts as no line.
    return ok ? std::optional<int>(line) : std::nullopt;
}

// The strip left of the text with the line numbers and the error mark.
class LineNumberGutter : public QWidget {
  public:
    explicit LineNumberGutter(SketchEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName(QStringLiteral("sketchGutter"));
        setMouseTracking(true);
    }
    QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = editor_->gutterToolTipAt(help->pos());
            if (tip.isEmpty()) {
                // Away from the error line a tooltip still open from it is hidden.
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), tip, this);
            }
            return true;
        }
        return QWidget::event(event);
    }

  private:
    SketchEditor* editor_;
};

SketchEditor::SketchEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("sketchEditor"));
    setProperty("sketchRole", "editor");
    setFont(monospaceFont(FONT_PIXELS));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Lets Tab reach keyPressEvent() as input instead of moving the focus on.
    setTabChangesFocus(false);
    // Sketch text is code: no spelling help, no word completion from the platform.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    const int rowHeight = fontMetrics().lineSpacing();
    setMinimumHeight(rowHeight * VISIBLE_ROWS + 2 * frameWidth() + 8);

    gutter_ = new LineNumberGutter(this);
    highlighter_ = new SketchHighlighter(document());
    // A new line count can need another digit in the gutter, and the marked number may now belong
    // to other text, so the underline moves to the line that has it.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this]() {
        updateGutterWidth();
        refreshErrorUnderline();
    });
    connect(this, &QPlainTextEdit::updateRequest, this, &SketchEditor::updateGutter);
    connect(this, &QPlainTextEdit::textChanged, this, [this]() {
        if (!loading_) emit edited();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this,
            &SketchEditor::applyThemeColors);
    applyThemeColors();
    updateGutterWidth();
}

void SketchEditor::applyThemeColors() {
    highlighter_->setColors(editorColors(activeTheme()));
    // The underline carries its colour inside the selection, so it has to be built anew for the
    // new theme.
    refreshErrorUnderline();
    gutter_->update();
}

int SketchEditor::gutterWidth() const {
    int digits = 2;
    // Starts at two digits so that short sketches share one width: 99 lines give 2, 100 give 3 and
    // 1000 give 4.
    for (int max = std::max(1, blockCount()); max >= 100; max /= 10) ++digits;
    // Room for the digits, the error mark at the left and a gap before the text.
    return 14 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 6;
}

void SketchEditor::updateGutterWidth() {
    // The margin shifts the text to the right and leaves the strip the gutter is laid over.
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

void SketchEditor::updateGutter(const QRect& rect, int dy) {
    if (dy != 0) {
        // On a vertical scroll the painted numbers are shifted and Qt repaints just the uncovered
        // part; otherwise the rows level with the changed text are redrawn.
        gutter_->scroll(0, dy);
    } else {
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
}

void SketchEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    gutter_->setGeometry(QRect(inside.left(), inside.top(), gutterWidth(), inside.height()));
}

void SketchEditor::paintGutter(QPaintEvent* event) {
    const EditorColors& colors = editorColors(activeTheme());
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), colors.gutterBackground);
    painter.setFont(font());
    // Leaves free the same 6 pixels that gutterWidth() adds as the gap before the text.
    const int numberRight = gutter_->width() - 6;
    QTextBlock block = firstVisibleBlock();
    // The block's geometry is in document coordinates; the content offset turns it into viewport
    // coordinates, which the gutter shares vertically.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int current = textCursor().blockNumber();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // Rows above the area to repaint are skipped but still add their height, so the rows below
        // land in the right place.
        if (block.isVisible() && top + height >= event->rect().top()) {
            const int line = block.blockNumber() + 1;
            if (errorLine_ && *errorLine_ == line) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.error);
                const int size = 8;
                // Centres the dot in the row: at a row height of 14 it starts 3 pixels below the
                // top.
                painter.drawEllipse(QRectF(3, top + (height - size) / 2.0, size, size));
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            painter.setPen(block.blockNumber() == current ? colors.text : colors.gutterText);
            painter.drawText(QRect(0, top, numberRight, height), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(line));
        }
        block = block.next();
        top += height;
    }
}

// Walks down from the first visible block, adding heights, until a row contains the point. A row
// includes its top edge but not its bottom one, so a point on a border belongs to the lower line.
// Outside the rows the result is 0, which equals no line number, as those start at 1.
int SketchEditor::lineAt(QPoint gutterPoint) const {
    QTextBlock block = firstVisibleBlock();
    double top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid()) {
        const double height = blockBoundingRect(block).height();
        if (gutterPoint.y() >= top && gutterPoint.y() < top + height)
            return block.blockNumber() + 1;
        top += height;
        block = block.next();
    }
    return 0;
}

QString SketchEditor::gutterToolTipAt(QPoint gutterPoint) const {
    if (!errorLine_ || lineAt(gutterPoint) != *errorLine_) return {};
    return errorText_;
}

void SketchEditor::setErrorMark(std::optional<int> line, const QString& text) {
    if (line && (*line < 1 || *line > blockCount())) line.reset();
    if (line == errorLine_ && text == errorText_) return;
    errorLine_ = line;
    errorText_ = line ? text : QString();
    refreshErrorUnderline();
    gutter_->update();
}

void SketchEditor::refreshErrorUnderline() {
    QList<QTextEdit::ExtraSelection> marks;
    if (errorLine_) {
        // Blocks count from 0 and error lines from 1.
        const QTextBlock block = document()->findBlockByNumber(*errorLine_ - 1);
        if (block.isValid()) {
            // The line's text from its first visible character, so the wave sits under code.
            const QString line = block.text();
            // For "    foo();" the underline starts at offset 4. On a line of spaces the start
            // meets the end and nothing is underlined.
            int first = 0;
            while (first < line.size() && line[first].isSpace()) ++first;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(block);
            mark.cursor.setPosition(block.position() + first);
            mark.cursor.setPosition(block.position() + static_cast<int>(line.size()),
                                    QTextCursor::KeepAnchor);
            mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            mark.format.setUnderlineColor(editorColors(activeTheme()).error);
            mark.format.setToolTip(errorText_);
            marks << mark;
        }
    }
    // Replaces the editor's whole list of extra selections, so an empty list clears the old mark,
    // and a selection set elsewhere would be lost here.
    setExtraSelections(marks);
}

void SketchEditor::loadText(const QString& text) {
    // Equal text is left alone, which keeps the cursor, selection and undo history that
    // setPlainText() would reset.
    if (text == toPlainText()) return;
    const int position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    // setPlainText() emits textChanged before it returns, so the flag has to be up around the
    // call.
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    QTextCursor cursor = textCursor();
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less: 0 in an empty document.
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    // Restored after the cursor, because setting the cursor can scroll the view.
    verticalScrollBar()->setValue(scroll);
    // Needed even when the line count is unchanged, since blockCountChanged does not fire then.
    refreshErrorUnderline();
}

void SketchEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusLeft();
}

namespace {

QString leadingSpace(const QString& line) {
    int n = 0;
    while (n < line.size() && (line[n] == QLatin1Char(' ') || line[n] == QLatin1Char('\t'))) ++n;
    return line.left(n);
}

}  // namespace

void SketchEditor::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter carries the keypad modifier; without it the key counts as plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        // insertText() replaces a selection, so Tab over selected lines does not indent them.
        textCursor().insertText(QString::fromLatin1(INDENT));
        return;
    }
    // Shift+Enter is taken too: the base class would insert a line separator inside the block, and
    // the gutter numbers blocks.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(mods & ~Qt::ShiftModifier)) {
        newLineKeepingIndent();
        return;
    }
    if (event->text() == QStringLiteral("}") && !command) {
        closeBrace();
        return;
    }
    // Matches the key or the typed character, as some layouts have the slash on a shifted key.
    if (command && !(mods & Qt::AltModifier) &&
        (event->key() == Qt::Key_Slash || event->text() == QStringLiteral("/"))) {
        toggleLineComments();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Reads the line around the cursor before changing it, then makes all changes in one edit block,
// so a single undo takes them back. With the cursor between the braces of "  if (x) {}", the new
// line gets 4 spaces, the "}" goes below it with 2, and the cursor returns to the end of the 4
// spaces.
void SketchEditor::newLineKeepingIndent() {
    QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    QString indent = leadingSpace(line);
    const QString before = line.left(column).trimmed();
    const bool opens = before.endsWith(QLatin1Char('{'));
    const bool closesNext = line.mid(column).trimmed().startsWith(QLatin1Char('}'));
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (opens) {
        cursor.insertText(QLatin1Char('\n') + indent + QString::fromLatin1(INDENT));
        // Between "{" and "}" the closing brace goes onto its own line, back at the indent.
        if (closesNext) {
            const int inside = cursor.position();
            cursor.insertText(QLatin1Char('\n') + indent);
            cursor.setPosition(inside);
        }
    } else {
        cursor.insertText(QLatin1Char('\n') + indent);
    }
    cursor.endEditBlock();
    // textCursor() returned a copy, so the position set on it takes effect only here.
    setTextCursor(cursor);
}

void SketchEditor::closeBrace() {
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    cursor.beginEditBlock();
    if (!cursor.hasSelection() && !before.isEmpty() && before.trimmed().isEmpty()) {
        // Only indentation before the brace: it steps out one level.
        const int remove = std::min<int>(static_cast<int>(before.size()),
                                         static_cast<int>(std::char_traits<char>::length(INDENT)));
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, remove);
    }
    cursor.insertText(QStringLiteral("}"));
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// Works in two passes: the first finds out whether every non-blank line is a comment and the
// smallest indentation, the second removes or adds the markers. If one line is not a comment, all
// of them get a marker, so existing comments get a second one and the next toggle restores them.
void SketchEditor::toggleLineComments() {
    QTextCursor cursor = textCursor();
    QTextBlock first = document()->findBlock(cursor.selectionStart());
    QTextBlock last = document()->findBlock(cursor.selectionEnd());
    // A selection that ends at the very start of a line does not take that line in.
    if (cursor.hasSelection() && last != first && cursor.selectionEnd() == last.position())
        last = last.previous();

    bool allCommented = true;
    int indent = -1;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const QString text = b.text();
        if (!text.trimmed().isEmpty()) {
            const QString lead = leadingSpace(text);
            if (!text.mid(lead.size()).startsWith(QStringLiteral("//"))) allCommented = false;
            indent = indent < 0 ? static_cast<int>(lead.size())
                                : std::min(indent, static_cast<int>(lead.size()));
        }
        if (b == last) break;
    }
    if (indent < 0) return;  // only blank lines

    cursor.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const QString text = b.text();
        if (!text.trimmed().isEmpty()) {
            // A cursor of its own leaves the user's selection in place; edit blocks belong to the
            // document, so these changes still form one undo step.
            QTextCursor edit(b);
            if (allCommented) {
                const int at = static_cast<int>(leadingSpace(text).size());
                // Takes one space along with the slashes, the one added below: "// x" and "//x"
                // both become "x".
                const int length = text.mid(at + 2).startsWith(QLatin1Char(' ')) ? 3 : 2;
                edit.setPosition(b.position() + at);
                edit.setPosition(b.position() + at + length, QTextCursor::KeepAnchor);
                edit.removeSelectedText();
            } else {
                // Markers share one column: lines indented by 2 and 4 both get theirs at column 2,
                // and the deeper line keeps its extra spaces after it.
                edit.setPosition(b.position() + indent);
                edit.insertText(QStringLiteral("// "));
            }
        }
        if (b == last) break;
    }
    cursor.endEditBlock();
}

}  // namespace voltaro
