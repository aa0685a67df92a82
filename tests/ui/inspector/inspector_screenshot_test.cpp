/*
 * Renders the main window with a board selected, saves pictures of it to the test output
 * directory, and checks how the sketch editor sits in the inspector column. The store drives it
 * all: the selection, the board's code and the simulation ticks decide what the inspector shows,
 * and pending events are processed before each picture. The second half swaps in a sketch that
 * does not compile and looks for its marked line in the large editor.
 */
#include <QDir>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "model/parts/catalog.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/sketch_block.h"

namespace voltaro {
namespace {

class InspectorScreenshotTest : public testing::ShellTest {};

// The window at its default size with a board selected: its sketch in the editor, an error,
// and serial output, saved for a look.
TEST_F(InspectorScreenshotTest, SelectedBoardWithItsSketchFitsTheColumn) {
    openWindow();
    const std::string board = store.addComponent("esp32", 480, 320);
    const std::string led = store.addComponent("led", 720, 200);
    (void)led;
    // Adding a part selects it, so the LED holds the selection until the board is picked again
    // here.
    store.selectComponent(board);
    store.setProperty(board, "code",
                      PropertyRecord("// Blink with a count\nint count = 0;\n\nvoid setup() {\n"
                                     "  pinMode(13, OUTPUT);\n}\n\nvoid loop() {\n"
                                     "  digitalWrite(13, HIGH);\n  Serial.println(count);\n"
                                     "  count = count + 1;\n  delay(500);\n}\n"));
    store.tickSimulation(0);
    // The sketch waits 500 ms in each loop, so a tick at 600 lies past the first delay.
    store.tickSimulation(600);
    QApplication::processEvents();

    SketchBlock* sketch = window->inspector()->sketchBlock();
    ASSERT_NE(sketch, nullptr);
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR));
    const QString path = QStringLiteral(VOLTARO_TEST_OUTPUT_DIR) + "/inspector_board.png";
    ASSERT_TRUE(shot.save(path)) << path.toStdString();

    // The editor lies inside the inspector column, whole in width.
    const QRect column(window->inspector()->mapTo(window.get(), QPoint(0, 0)),
                       window->inspector()->size());
    // Both rectangles are mapped to window coordinates; each widget's own start at its own corner,
    // and contains() would then compare different origins.
    const QRect editor(sketch->editor()->mapTo(window.get(), QPoint(0, 0)),
                       sketch->editor()->size());
    EXPECT_TRUE(column.contains(editor)) << "editor outside the column";
    EXPECT_GE(editor.height(), 10 * sketch->editor()->fontMetrics().lineSpacing());

    // The large editor, with the line of a compile error marked.
    store.setProperty(board, "code",
                      PropertyRecord("void setup() {\n  pinMode(13, OUTPUT)\n}\n\nvoid loop() {\n"
                                     "  digitalWrite(13, HIGH);\n  delay(500);\n}\n"));
    store.tickSimulation(700);
    SketchEditorWindow* large = window->inspector()->openLargeEditor(board);
    ASSERT_NE(large, nullptr);
    QApplication::processEvents();
    // The sketch lacks the semicolon after pinMode(13, OUTPUT). The check asks that some line is
    // marked, not which one.
    EXPECT_TRUE(large->editor()->errorLine().has_value());
    ASSERT_TRUE(large->grab().toImage().save(QStringLiteral(VOLTARO_TEST_OUTPUT_DIR) +
                                             "/large_editor.png"));
}

}  // namespace
}  // namespace voltaro
