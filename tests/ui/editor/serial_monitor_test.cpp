// The serial monitor behaves like a terminal: it follows new lines while at the bottom, stays
// put once the reader scrolls up, clears on request, and marks where a new sketch began.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "ui/editor/serial_monitor.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/sketch_block.h"

namespace voltaro::testing {
namespace {

const char* const COUNTING =
    "int n = 0;\nvoid setup() {}\nvoid loop() {\n  Serial.println(n);\n  n++;\n  delay(100);\n}\n";
const char* const GREETING =
    "void setup() {\n  Serial.println(\"hello again\");\n}\nvoid loop() {}\n";

class SerialMonitorTest : public ShellTest {
  protected:
    void SetUp() override {
        openWindow();
        board = store.addComponent("esp32", 200, 200);
        store.setProperty(board, "code", PropertyRecord(COUNTING));
        SketchBlock* sketch = window->inspector()->sketchBlock();
        ASSERT_NE(sketch, nullptr);
        monitor = sketch->serialMonitor();
    }
    void run(double fromMs, double toMs) {
        for (double t = fromMs; t <= toMs; t += 100) store.tickSimulation(t);
        QApplication::processEvents();
    }
    QScrollBar* bar() const { return monitor->box()->verticalScrollBar(); }
    QStringList storeLines() const {
        QStringList lines;
        for (const std::string& line : store.state().esp32Serial.at(board))
            lines << QString::fromStdString(line);
        return lines;
    }

    std::string board;
    SerialMonitor* monitor = nullptr;
};

TEST_F(SerialMonitorTest, FollowsNewLinesAtTheBottomAndStaysWhereTheReaderScrolled) {
    run(0, 3000);
    ASSERT_GT(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(monitor->shownLines(), storeLines());
    run(3100, 4000);
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the newest line is out of sight";

    // Scrolled up, the box stays while lines arrive...
    bar()->setValue(3);
    run(4100, 5000);
    EXPECT_EQ(bar()->value(), 3);
    // ...and follows again once the reader is back at the bottom.
    bar()->setValue(bar()->maximum());
    run(5100, 5500);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(monitor->shownLines().back(), storeLines().back());
}

TEST_F(SerialMonitorTest, ClearEmptiesTheBoxAndOnlyLaterLinesShow) {
    run(0, 500);
    auto* clear = monitor->findChild<QPushButton*>("serialClear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    click(clear);
    EXPECT_TRUE(monitor->showsEmptyText());
    EXPECT_EQ(monitor->shownLines(), QStringList());
    const QStringList before = storeLines();
    run(600, 1500);
    // The store keeps every line: clearing is the view's own.
    const QStringList after = storeLines();
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(monitor->shownLines(), after.mid(before.size()));
}

TEST_F(SerialMonitorTest, ANewSketchsLinesComeAfterAMarkerLine) {
    run(0, 300);
    QStringList expected = storeLines();
    ASSERT_FALSE(expected.isEmpty());
    store.setProperty(board, "code", PropertyRecord(GREETING));
    run(400, 600);
    expected << QString::fromUtf8(SerialMonitor::RESTART_MARKER) << "hello again";
    EXPECT_EQ(monitor->shownLines(), expected);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    // A sketch that prints nothing after the change leaves no marker behind.
    store.setProperty(board, "code", PropertyRecord("void setup() {}\nvoid loop() {}\n"));
    run(700, 900);
    EXPECT_EQ(monitor->shownLines().back(), "hello again");
}

}  // namespace
}  // namespace voltaro::testing
