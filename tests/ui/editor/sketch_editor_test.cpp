/*
 * Tests the sketch editor at three levels: the spans that colour a line, the keys of an editor
 * standing alone, and the editors of an ESP32 board in the real window. The board tests write code
 * into the store or type it into an editor, then compare the store, the inspector's editor and the
 * large window. Typed text passes between these at once, while errors and serial lines show after
 * a tick. Keyboard focus decides where one edit ends, so the helpers that move it also set the
 * bounds of the undo steps.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/editor/sketch_highlighter.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/sketch_block.h"
#include "ui/shell/editor_colors.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

using Kind = SyntaxKind;

// The text each span covers, with its kind, for one line starting outside a comment.
std::vector<std::pair<QString, Kind>> spansOf(const QString& line, bool& inComment) {
    std::vector<std::pair<QString, Kind>> out;
    // The flag is passed on by reference, so a caller that reuses it for the next line carries an
    // open block comment along.
    for (const SyntaxSpan& s : sketchSyntaxSpans(line, inComment))
        out.emplace_back(line.mid(s.start, s.length), s.kind);
    return out;
}

TEST(SketchHighlighting, TellsTheKindsOfSketchTextApart) {
    struct Case {
        const char* line;
        std::vector<std::pair<QString, Kind>> spans;
    };
    // Near misses are part of the cases: the 1 in x1 is no number, delayed is not the builtin
    // delay, and // inside quotes stays string text. A string left open runs to the end of its
    // line, and a preprocessor span ends where the comment begins, so it includes the space before
    // it.
    const Case cases[] = {
        {"unsigned long last = 0x1F;",
         {{"unsigned", Kind::Keyword}, {"long", Kind::Type}, {"0x1F", Kind::Number}}},
        {"if (x1 >= .5) delay(1000UL);",
         {{"if", Kind::Keyword},
          {".5", Kind::Number},
          {"delay", Kind::Builtin},
          {"1000UL", Kind::Number}}},
        {"  digitalWrite(D13, HIGH); // on",
         {{"digitalWrite", Kind::Builtin},
          {"D13", Kind::Builtin},
          {"HIGH", Kind::Builtin},
          {"// on", Kind::Comment}}},
        {"Serial.println(\"say \\\"hi\\\" // not a comment\");",
         {{"Serial", Kind::Builtin}, {"\"say \\\"hi\\\" // not a comment\"", Kind::String}}},
        {"#include <Wire.h> // the bus",
         {{"#include <Wire.h> ", Kind::Preprocessor}, {"// the bus", Kind::Comment}}},
        {"String s = 'a'; int delayed;",
         {{"String", Kind::Type}, {"'a'", Kind::String}, {"int", Kind::Type}}},
        {"return \"open", {{"return", Kind::Keyword}, {"\"open", Kind::String}}},
    };
    for (const Case& c : cases) {
        bool inComment = false;
        EXPECT_EQ(spansOf(QString::fromUtf8(c.line), inComment), c.spans) << c.line;
        // A // comment ends with its line, so none of these cases may leave the flag set.
        EXPECT_FALSE(inComment) << c.line;
    }

    // A block comment carries over lines until it closes.
    bool inComment = false;
    EXPECT_EQ(
        spansOf("int a; /* one", inComment),
        (std::vector<std::pair<QString, Kind>>{{"int", Kind::Type}, {"/* one", Kind::Comment}}));
    EXPECT_TRUE(inComment);
    EXPECT_EQ(spansOf("two int", inComment),
              (std::vector<std::pair<QString, Kind>>{{"two int", Kind::Comment}}));
    EXPECT_EQ(spansOf("three */ for", inComment),
              (std::vector<std::pair<QString, Kind>>{{"three */", Kind::Comment},
                                                     {"for", Kind::Keyword}}));
    EXPECT_FALSE(inComment);
}

TEST(SketchHighlighting, EveryThemeKeepsItsSketchColoursReadable) {
    for (const std::string& theme : THEMES) {
        const EditorColors& c = editorColors(theme);
        for (const QColor& text : {c.text, c.keyword, c.type, c.number, c.string, c.comment,
                                   c.preprocessor, c.builtin}) {
            EXPECT_GE(contrastRatio(text, c.background), 4.5)
                << theme << " " << text.name().toStdString();
        }
        // Gutter text is measured against the gutter's own background, not the editor's.
        EXPECT_GE(contrastRatio(c.gutterText, c.gutterBackground), MIN_READABLE_CONTRAST) << theme;
        EXPECT_GE(contrastRatio(c.error, c.background), MIN_READABLE_CONTRAST) << theme;
    }
}

// An editor in a window of its own, focused, for the keys.
class EditorKeysTest : public ::testing::Test {
  protected:
    // Focus goes only to a widget in the active window, so the editor is shown, exposed and
    // activated before it is focused. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        editor.resize(400, 300);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QApplication::setActiveWindow(&editor);
        editor.setFocus();
    }
    // Puts text in with the cursor at the "|" sign (removed) and an optional selection end "^".
    void start(QString text) {
        // The first position is taken before '|' is removed and the second after it, so both count
        // in the clean text as long as '|' stands before '^'. For "a|b^" they are 1 and 2 in "ab".
        // Both signs are removed wherever they occur, so the sketch text itself can't contain
        // them.
        const int anchor = static_cast<int>(text.indexOf('|'));
        text.remove('|');
        const int end = static_cast<int>(text.indexOf('^'));
        text.remove('^');
        editor.setPlainText(text);
        QTextCursor cursor(editor.document());
        cursor.setPosition(anchor);
        if (end >= 0) cursor.setPosition(end > anchor ? end - 0 : end, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }
    QString withCursor() const {
        QString text = editor.toPlainText();
        text.insert(editor.textCursor().position(), '|');
        return text;
    }
    SketchEditor editor;
};

TEST_F(EditorKeysTest, IndentationFollowsTheBracesAndEachKeyIsOneUndoStep) {
    struct Case {
        const char* before;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* after;
    };
    // One level is two spaces. Enter after an open brace goes one level deeper than its line, so
    // two spaces become four; after other code it keeps the line's indentation. Enter between a
    // pair of braces also moves the closing one to a line of its own. A closing brace steps back a
    // level on a line that is blank so far, but after code it is typed as it is.
    const Case cases[] = {
        {"int a;|", Qt::Key_Tab, Qt::NoModifier, "int a;  |"},
        {"void loop() {|", Qt::Key_Return, Qt::NoModifier, "void loop() {\n  |"},
        {"  if (x) {|", Qt::Key_Return, Qt::NoModifier, "  if (x) {\n    |"},
        {"    x = 1;|", Qt::Key_Return, Qt::NoModifier, "    x = 1;\n    |"},
        {"void setup() {|}", Qt::Key_Return, Qt::NoModifier, "void setup() {\n  |\n}"},
        {"void f() {\n    |", Qt::Key_BraceRight, Qt::NoModifier, "void f() {\n  }|"},
        {"x = y;|", Qt::Key_BraceRight, Qt::NoModifier, "x = y;}|"},
    };
    for (const Case& c : cases) {
        start(QString::fromUtf8(c.before));
        const QString original = editor.toPlainText();
        QTest::keyClick(&editor, c.key, c.mods);
        EXPECT_EQ(withCursor().toStdString(), c.after) << c.before;
        // The editor's own undo takes the whole key back in one step.
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        // Enter between braces adds two line breaks, and a single undo has to take back both. The
        // text is compared here, not the cursor.
        EXPECT_EQ(editor.toPlainText(), original) << c.before;
    }
}

TEST_F(EditorKeysTest, CtrlSlashTogglesCommentsOnTheSelectedLines) {
    start("void loop() {\n  |digitalWrite(13, HIGH);\n\n    delay(5);^\n}");
    QTest::keyClick(&editor, Qt::Key_Slash, Qt::ControlModifier);
    // The signs line up at the smallest indentation of the selected lines, here 2, so the deeper
    // line keeps its two extra spaces after the sign. The empty line gets none.
    EXPECT_EQ(editor.toPlainText().toStdString(),
              "void loop() {\n  // digitalWrite(13, HIGH);\n\n  //   delay(5);\n}");
    // Works on the selection the first toggle left, which must still reach both lines for the text
    // to come back.
    QTest::keyClick(&editor, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText().toStdString(),
              "void loop() {\n  digitalWrite(13, HIGH);\n\n    delay(5);\n}");
    // A line that is only partly commented among others gets commented, not uncommented.
    start("// a|\nb^");
    QTest::keyClick(&editor, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText().toStdString(), "// // a\n// b");
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText().toStdString(), "// a\nb");
}

// The board in the real window: its inspector editor, the large editor and the canvas.
class BoardSketchTest : public testing::ShellTest {
  protected:
    // Adding the board also selects it, which gives the inspector its sketch block. The code is
    // then replaced by a known sketch that the tests can compare with.
    void SetUp() override {
        openWindow();
        QApplication::setActiveWindow(window.get());
        board = store.addComponent("esp32", 480, 320);
        setCode("void setup() {}\nvoid loop() {}\n");
    }
    void setCode(const char* code) { store.setProperty(board, "code", PropertyRecord(code)); }
    // The text for a missing board keeps that case apart from a board whose code is empty.
    std::string code() const {
        for (const Component& c : *store.state().components)
            if (c.id == board) return textProperty(c.properties, "code").value_or("");
        return "<no board>";
    }
    SketchEditor* inspectorEditor() const {
        SketchBlock* block = window->inspector()->sketchBlock();
        // ASSERT can't be used in a function that returns a value, so this records the failure and
        // hands back null.
        EXPECT_NE(block, nullptr);
        return block ? block->editor() : nullptr;
    }
    void tick() {
        now += 100;
        store.tickSimulation(now);
    }
    // As a click in the editor does: its window becomes the active one, the editor focused.
    void typeAtEnd(SketchEditor* editor, const QString& text) {
        // The window is activated first because focus depends on it. If another editor had the
        // focus, the edit there ends now.
        QApplication::setActiveWindow(editor->window());
        editor->setFocus(Qt::MouseFocusReason);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, text);
    }
    void focusCanvas() {
        QApplication::setActiveWindow(window.get());
        // Taking the focus from an editor closes its open edit; pending events are handled before
        // the test reads the undo list.
        window->canvas()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    SketchEditorWindow* openLarge() {
        click(window->inspector()->sketchBlock()->openInEditorButton());
        return window->inspector()->largeEditor(board);
    }

    std::string board;
    double now = 0;
};

TEST_F(BoardSketchTest, ErrorLineIsMarkedUntilTheFixReachesTheNextTick) {
    setCode("void setup() {\n  pinMode(13, OUTPUT);\n  int x = ;\n}\nvoid loop() {}\n");
    tick();
    SketchEditor* editor = inspectorEditor();
    ASSERT_EQ(editor->errorLine(), 3);
    EXPECT_TRUE(editor->errorText().startsWith("Line 3:")) << editor->errorText().toStdString();
    // The gutter's mark carries the error as its tooltip, and only on that line.
    const QTextBlock third = editor->document()->findBlockByNumber(2);
    const int y = editor->cursorRect(QTextCursor(third)).center().y();
    EXPECT_EQ(editor->gutterToolTipAt(QPoint(5, y)), editor->errorText());
    EXPECT_EQ(editor->gutterToolTipAt(QPoint(5, 2)), QString());
    // The wave runs under the code of line 3.
    const auto marks = editor->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].format.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_EQ(marks[0].cursor.selectedText(), "int x = ;");

    SketchEditorWindow* large = openLarge();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->editor()->errorLine(), 3);
    EXPECT_TRUE(large->errorBox()->isVisibleTo(large));

    // The fix, typed: the mark stays until the next tick publishes the board's new state.
    editor->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor(third);
    cursor.movePosition(QTextCursor::EndOfBlock);
    // One step back from the end puts the cursor before the semicolon, so the typed 1 gives "int x
    // = 1;".
    cursor.movePosition(QTextCursor::Left);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, "1");
    EXPECT_EQ(editor->errorLine(), 3);
    tick();
    EXPECT_EQ(editor->errorLine(), std::nullopt);
    EXPECT_EQ(large->editor()->errorLine(), std::nullopt);
    EXPECT_TRUE(editor->extraSelections().isEmpty());
    EXPECT_FALSE(large->errorBox()->isVisibleTo(large));

    // A run-time error names its line too.
    setCode("void setup() {\n  String s = \"a\";\n  s.noSuchMethod();\n}\nvoid loop() {}\n");
    // This sketch gets two ticks before its error is read, where the syntax error above needed
    // one.
    tick();
    tick();
    EXPECT_EQ(editor->errorLine(), 3) << editor->errorText().toStdString();
}

TEST_F(BoardSketchTest, LargeEditorAndInspectorEditTheSameSketch) {
    SketchEditorWindow* large = openLarge();
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->isVisible());
    EXPECT_TRUE(large->isWindow());
    EXPECT_FALSE(large->isModal());
    EXPECT_GT(large->width(), window->inspector()->width() * 2);
    // A second click brings the same window back rather than another one.
    EXPECT_EQ(openLarge(), large);

    const std::size_t before = store.state().past.size();
    typeAtEnd(large->editor(), "// big");
    EXPECT_EQ(code(), "void setup() {}\nvoid loop() {}\n// big");
    // No tick is needed here: the text goes through the store to the other editor as it is typed.
    EXPECT_EQ(inspectorEditor()->toPlainText().toStdString(), code());
    typeAtEnd(inspectorEditor(), "!");  // focus moves: the large editor's edit ends
    EXPECT_EQ(large->editor()->toPlainText().toStdString(), code());
    focusCanvas();
    // The six keys in the large editor make one step, and the single key in the inspector another.
    EXPECT_EQ(store.state().past.size(), before + 2);
    EXPECT_FALSE(store.inTransaction());

    // Serial lines show in both monitors.
    setCode("void setup() { Serial.println(\"hello\"); }\nvoid loop() {}\n");
    tick();
    EXPECT_EQ(large->serialMonitor()->shownLines(), QStringList({"hello"}));
    EXPECT_EQ(window->inspector()->sketchBlock()->serialMonitor()->shownLines(),
              QStringList({"hello"}));
    ASSERT_NE(large->serialHeadingRow(), nullptr);
}

TEST_F(BoardSketchTest, LargeEditorClosesWithItsBoardOrItsProject) {
    // QPointer turns null when the window is destroyed, so the test can tell deletion from hiding
    // without a dangling pointer.
    QPointer<SketchEditorWindow> large = openLarge();
    ASSERT_TRUE(large);
    store.addComponent("led", 200, 200);  // another edit keeps it open
    // Deletes put off with deleteLater wait for the event loop, so they are forced here. Doing it
    // after an unrelated edit shows that none was pending for this window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->isVisible());
    store.deleteComponent(board);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(large.isNull());

    store.undo();  // the board is back
    // The board comes back under its old id and must be selected for the button to be there.
    store.selectComponent(board);
    large = openLarge();
    ASSERT_TRUE(large);
    store.createProject("Other");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(large.isNull());
}

TEST_F(BoardSketchTest, CtrlZInTheEditorIsItsOwnAndOutsideItUndoesTheWholeEdit) {
    const std::string before = code();
    const std::size_t steps = store.state().past.size();
    SketchEditor* editor = inspectorEditor();
    typeAtEnd(editor, "int a;");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    // The editor took back its own last typing; the circuit's undo list did not move.
    EXPECT_NE(editor->toPlainText().toStdString(), before + "int a;");
    EXPECT_EQ(code(), editor->toPlainText().toStdString());
    // The typing already counts as one step while the edit is still open, and the editor's own
    // undo adds none.
    EXPECT_EQ(store.state().past.size(), steps + 1);
    EXPECT_EQ(store.state().components->size(), 1u);

    typeAtEnd(editor, "int b;");
    focusCanvas();
    EXPECT_EQ(store.state().past.size(), steps + 1) << "one edit, one step";
    QTest::keyClick(window->canvas(), Qt::Key_Z, Qt::ControlModifier);
    // One undo on the canvas takes back all that was typed since the focus entered the editor, and
    // the editor then shows the store's code again.
    EXPECT_EQ(code(), before);
    EXPECT_EQ(editor->toPlainText().toStdString(), before);
}

}  // namespace
}  // namespace voltaro
