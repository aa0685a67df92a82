// The serial monitor behaves like a terminal: it follows new lines while at the bottom, stays
// put once the reader scrolls up, clears on request, and marks where a new sketch began. Its
// line input sends typed text, with the chosen line ending, to the sketch on the board.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_editor_window.h"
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

// Reports each arrival: its length and where a CR and an LF sit in it (-1: absent).
const char* const ECHO =
    "void setup() { Serial.begin(9600); }\n"
    "void loop() {\n"
    "  if (Serial.available() > 0) {\n"
    "    String s = Serial.readString();\n"
    "    Serial.println(String(s.length()) + \" \" + s.indexOf(char(13)) + \" \" +\n"
    "                   s.indexOf(char(10)) + \" \" + s.substring(0, 2));\n"
    "  }\n"
    "  delay(50);\n"
    "}\n";

TEST_F(SerialMonitorTest, TypedTextReachesTheSketchWithTheChosenLineEndingAtTheNextTick) {
    store.setProperty(board, "code", PropertyRecord(ECHO));
    run(0, 200);
    QLineEdit* field = monitor->inputField();
    QComboBox* ending = monitor->lineEndingBox();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->currentText(), "LF");
    EXPECT_EQ(monitor->sendButton()->text(), "Send");

    struct Case {
        const char* ending;
        bool byEnter;
        const char* report;
    };
    const Case cases[] = {
        {"None", false, "2 -1 -1 hi"},
        {"LF", true, "3 -1 2 hi"},
        {"CR", false, "3 2 -1 hi"},
        {"CR LF", true, "4 2 3 hi"},
    };
    double now = 300;
    for (const Case& c : cases) {
        ending->setCurrentIndex(ending->findText(QString::fromUtf8(c.ending)));
        ASSERT_EQ(ending->currentText(), c.ending);
        field->setFocus();
        QTest::keyClicks(field, "hi");
        if (c.byEnter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            click(monitor->sendButton());
        }
        EXPECT_EQ(field->text(), "") << c.ending;
        run(now, now + 100);
        now += 200;
        ASSERT_FALSE(storeLines().isEmpty());
        EXPECT_EQ(storeLines().back(), c.report) << c.ending;
        EXPECT_EQ(monitor->shownLines().back(), c.report) << c.ending;
    }
}

TEST_F(SerialMonitorTest, SendIsOffOnlyWhenThereIsNothingToSend) {
    QComboBox* ending = monitor->lineEndingBox();
    QPushButton* send = monitor->sendButton();
    // An empty field still sends its line ending, as a terminal's Enter does.
    EXPECT_TRUE(send->isEnabled());
    ending->setCurrentIndex(ending->findText("None"));
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(monitor->inputField(), "7");
    EXPECT_TRUE(send->isEnabled());
}

TEST_F(SerialMonitorTest, TheLargeEditorsMonitorSendsToTheSameBoard) {
    store.setProperty(board, "code", PropertyRecord(ECHO));
    run(0, 200);
    click(window->inspector()->sketchBlock()->openInEditorButton());
    SketchEditorWindow* large = window->inspector()->largeEditor(board);
    ASSERT_NE(large, nullptr);
    SerialMonitor* there = large->serialMonitor();
    QTest::keyClicks(there->inputField(), "ok");
    QTest::keyClick(there->inputField(), Qt::Key_Enter);
    run(300, 400);
    ASSERT_FALSE(storeLines().isEmpty());
    EXPECT_EQ(storeLines().back(), "3 -1 2 ok");
    EXPECT_EQ(there->shownLines().back(), "3 -1 2 ok");
    large->close();
}

}  // namespace
}  // namespace voltaro::testing
