/*
 * Drives the inspector panel in the real window: the tests add or select a part, type, click or
 * undo, and compare the panel's texts with the values in the store. They cover the number, colour,
 * state and sketch blocks, the resistor's range note, the serial monitor and the link in the
 * sketch hint. Changes in one field count as a single undo step until the focus leaves it, which
 * is why the helpers work through focus and key events. What the simulation produces, such as the
 * range note, an error or serial lines, is read after a tick.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "model/parts/catalog.h"
#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_parts.h"
#include "ui/inspector/inspector_blocks.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/number_field.h"
#include "ui/inspector/sketch_block.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {
namespace {

class InspectorTest : public testing::ShellTest {
  protected:
    void SetUp() override {
        openWindow();
        // Focus changes take effect in the active window, and the edits under test end when the
        // focus leaves their field.
        QApplication::setActiveWindow(window.get());
        panel = window->inspector();
    }

    std::string add(const char* type, double x = 200, double y = 200) {
        return store.addComponent(type, x, y);  // selects the new part
    }
    const Component& part(const std::string& id) const {
        // Searches the current state on each call, so a test reads the value after its latest
        // edit. An unknown id throws and fails the test.
        for (const Component& c : *store.state().components)
            if (c.id == id) return c;
        throw std::runtime_error("no part " + id);
    }
    double number(const std::string& id, const char* key) const {
        // A missing property reads as -1, which no test expects; 0 would not do, as an emptied
        // field really stores it.
        return numberProperty(part(id).properties, key).value_or(-1);
    }
    NumberBlock* numberBlock() const {
        // Asks the panel each time, since selecting another part replaces the block. The cast
        // gives null for another kind of block.
        auto* block = qobject_cast<NumberBlock*>(panel->block());
        EXPECT_NE(block, nullptr);
        return block;
    }
    // Focus goes to the canvas, as a click there would take it.
    void leaveField() {
        window->canvas()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    void typeInto(QWidget* field, const QString& text) {
        // The keys add to what the field holds, so a test that wants a fresh value calls clear
        // first.
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, text);
    }
    void clear(QLineEdit* field) {
        field->setFocus(Qt::MouseFocusReason);
        // Selecting all and pressing Backspace empties the field by a key, as a user would, and
        // leaves the edit open.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    // Terminal id of a part's terminal by index.
    std::string terminal(const std::string& id, std::size_t index) const {
        return part(id).terminals.at(index).id;
    }

    InspectorPanel* panel = nullptr;
};

TEST_F(InspectorTest, EachTypeShowsItsLabelAndOnlyTheBlockItNeeds) {
    struct Case {
        const char* type;
        const char* block;  // object name of the block, or null for none
    };
    const Case cases[] = {
        {"resistor", "block-resistance"},
        {"thermistor", "block-resistance"},
        {"battery", "block-voltage"},
        {"zener", "block-voltage"},
        {"currentsource", "block-current"},
        {"ultrasonic", "block-distance"},
        {"led", "block-color"},
        {"esp32", "block-sketch"},
        {"fuse", "block-state"},
        {"ground", nullptr},
        {"jumper", nullptr},
        {"oled96", nullptr},
        {"rgbled", nullptr},
    };
    for (const Case& c : cases) {
        // Earlier parts stay on the canvas; each addition moves the selection to the new part, and
        // the panel follows.
        add(c.type);
        QApplication::processEvents();
        EXPECT_EQ(panel->shownText().toStdString(), componentLabel(c.type)) << c.type;
        if (c.block == nullptr) {
            EXPECT_EQ(panel->block(), nullptr) << c.type;
        } else {
            ASSERT_NE(panel->block(), nullptr) << c.type;
            EXPECT_EQ(panel->block()->objectName().toStdString(), c.block);
            EXPECT_TRUE(panel->block()->isVisibleTo(panel)) << c.type;
        }
    }
    // One block at a time: the earlier parts' blocks are gone once events have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last case, rgbled, has no block, so the count is 0 rather than 1.
    EXPECT_EQ(panel->findChildren<InspectorBlock*>().size(), 0u);
    store.selectComponent(std::nullopt);
    EXPECT_EQ(panel->shownText(), InspectorPanel::EMPTY_TEXT);
    EXPECT_EQ(panel->block(), nullptr);
}

TEST_F(InspectorTest, TypingIntoAnEmptiedResistanceFieldIsOneUndoStep) {
    const std::string r = add("resistor");
    const std::size_t before = store.state().past.size();
    QLineEdit* field = numberBlock()->field()->lineEdit();
    EXPECT_EQ(field->text(), "220");
    EXPECT_EQ(numberBlock()->label()->text(), "Resistance — 220 Ω");

    clear(field);
    EXPECT_EQ(number(r, "resistance"), 0) << "an empty field stores 0";
    EXPECT_EQ(field->text(), "") << "the emptied field is not refilled while typing";
    // The focus stays in the field between clearing and typing, so both fall into one edit: the
    // undo below goes from 4700 straight to 220, not to 0.
    typeInto(field, "4700");
    EXPECT_EQ(number(r, "resistance"), 4700);
    EXPECT_EQ(numberBlock()->label()->text(), "Resistance — 4.7 kΩ");
    leaveField();
    EXPECT_FALSE(store.inTransaction());
    EXPECT_EQ(store.state().past.size(), before + 1);

    store.undo();
    EXPECT_EQ(number(r, "resistance"), 220);
    EXPECT_EQ(field->text(), "220");

    // A second edit after leaving is a step of its own.
    typeInto(field, "0");
    leaveField();
    typeInto(field, "5");
    leaveField();
    // The first edit appends 0 to 220 and the second 5 to 2200. The undo above had brought the
    // list back to its first length, so these two steps make it 2 longer.
    EXPECT_EQ(number(r, "resistance"), 22005);
    EXPECT_EQ(store.state().past.size(), before + 2);
}

TEST_F(InspectorTest, NumberFieldsStoreWhatIsTypedAndStepWithinTheirMinimum) {
    struct Case {
        const char* type;
        const char* key;
        const char* typed;  // after clearing the field
        double stored;
        const char* label;
    };
    // Typed values are not held to the minimum that stops the arrows, so -3 is stored as it is,
    // and an empty text stores 0. The current label picks its unit by size, 0.02 giving 20 mA,
    // while the distance label shows no value.
    const Case cases[] = {
        {"battery", "voltage", "", 0, "Voltage — 0 V"},
        {"battery", "voltage", "-3", -3, "Voltage — -3 V"},
        {"resistor", "resistance", "0.05", 0.05, "Resistance — 0.05 Ω"},
        {"currentsource", "current", ".02", 0.02, "Current — 20 mA"},
        {"ultrasonic", "distance", "120", 120, "Simulated Distance (cm)"},
    };
    for (const Case& c : cases) {
        const std::string id = add(c.type);
        QLineEdit* field = numberBlock()->field()->lineEdit();
        clear(field);
        typeInto(field, QString::fromLatin1(c.typed));
        leaveField();
        // An exact comparison: the typed text has to parse to the same double as the literal.
        EXPECT_EQ(number(id, c.key), c.stored) << c.type << " " << c.typed;
        EXPECT_EQ(numberBlock()->label()->text().toStdString(), c.label) << c.type;
    }

    // The arrows step from the shown value by the field's step and stop at its minimum.
    const std::string battery = add("battery");
    NumberField* field = numberBlock()->field();
    const std::size_t before = store.state().past.size();
    QTest::mouseClick(field->stepUpButton(), Qt::LeftButton);
    QTest::mouseClick(field->stepUpButton(), Qt::LeftButton);
    // Compared with a small tolerance, since repeated steps may add rounding.
    EXPECT_DOUBLE_EQ(number(battery, "voltage"), 5.2);
    EXPECT_EQ(field->text(), "5.2");
    clear(field->lineEdit());
    // The cleared field counts as 0, which is already the minimum, so the click down leaves it
    // there.
    QTest::mouseClick(field->stepDownButton(), Qt::LeftButton);
    EXPECT_EQ(number(battery, "voltage"), 0) << "stepping never goes below the minimum";
    leaveField();
    EXPECT_EQ(store.state().past.size(), before + 1) << "one uninterrupted edit, one step";
}

TEST_F(InspectorTest, PresetsAreLabelledByTheirOhmsAndEachClickIsItsOwnStep) {
    const std::string r = add("resistor");
    QStringList labels;
    // The role property picks the presets out of the block's push buttons.
    for (auto* button : numberBlock()->findChildren<QPushButton*>())
        if (button->property("inspectorRole") == "preset") labels << button->text();
    EXPECT_EQ(labels, QStringList({"100 Ω", "220 Ω", "470 Ω", "1 kΩ", "4.7 kΩ", "10 kΩ", "47 kΩ",
                                   "100 kΩ"}));

    const std::size_t before = store.state().past.size();
    click(numberBlock()->preset(1000));
    click(numberBlock()->preset(1000));
    EXPECT_EQ(numberBlock()->field()->text(), "1000");
    EXPECT_EQ(numberBlock()->label()->text(), "Resistance — 1 kΩ");
    click(numberBlock()->preset(47000));
    EXPECT_EQ(number(r, "resistance"), 47000);
    // The second 1 kΩ click changed nothing, and the store records no step for an edit that
    // changes nothing; the other two clicks are a step each.
    EXPECT_EQ(store.state().past.size(), before + 2);
    // Two undos lead from 47000 over 1000 to 220, so the repeated click left no empty step between
    // them.
    store.undo();
    EXPECT_EQ(number(r, "resistance"), 1000);
    store.undo();
    EXPECT_EQ(number(r, "resistance"), 220);
}

TEST_F(InspectorTest, OutOfRangeNoteOnlyForTheBrokenLedSeriesResistor) {
    // Battery + -> resistor -> LED -> battery -: the resistor is the LED's sole partner.
    const std::string battery = add("battery", 120, 200);
    const std::string r = add("resistor", 280, 120);
    const std::string led = add("led", 440, 200);
    // Terminal 1 of the battery is its plus side and 0 its minus side; the third wire closes the
    // loop.
    store.addWire(terminal(battery, 1), terminal(r, 0));
    store.addWire(terminal(r, 1), terminal(led, 0));
    store.addWire(terminal(led, 1), terminal(battery, 0));
    store.setProperty(r, "resistance", PropertyRecord(47));
    // The LED was added last and holds the selection, so the resistor is selected again to bring
    // its block back. The tick then supplies the solve result that the note depends on.
    store.selectComponent(r);
    store.tickSimulation(0);
    ASSERT_EQ(store.state().solveResult->brokenComponentIds.count(r), 1u);
    QLabel* note = numberBlock()->note();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(panel));
    EXPECT_EQ(note->text(), "⚠ Out of range — valid: 110 Ω–400 Ω");

    // Back in range: the note goes with the next solve.
    click(numberBlock()->preset(220));
    // 220 lies within 110 to 400. The note is hidden rather than deleted, so the same pointer is
    // checked before and after.
    store.tickSimulation(100);
    EXPECT_FALSE(note->isVisibleTo(panel));

    // The same 47 Ω with nothing but a battery is inside a resistor's own range.
    const std::string lone = add("resistor", 280, 400);
    const std::string cell = add("battery", 120, 440);
    store.addWire(terminal(cell, 1), terminal(lone, 0));
    store.addWire(terminal(lone, 1), terminal(cell, 0));
    store.setProperty(lone, "resistance", PropertyRecord(47));
    store.selectComponent(lone);
    store.tickSimulation(200);
    EXPECT_FALSE(numberBlock()->note()->isVisibleTo(panel));
}

TEST_F(InspectorTest, ColourListAndToggleEditInOneStepEach) {
    const std::string led = add("led");
    auto* block = qobject_cast<ColorBlock*>(panel->block());
    ASSERT_NE(block, nullptr);
    QStringList shown;
    for (int i = 0; i < block->list()->count(); ++i) shown << block->list()->itemText(i);
    EXPECT_EQ(shown, QStringList({"Red", "Yellow", "Green", "Blue", "White", "Rgb", "Infrared"}));
    EXPECT_EQ(block->list()->currentText(), "Red");
    const std::size_t before = store.state().past.size();
    // Emits the signal that a user's choice sends; setting the index from code would not. Entry 3
    // is Blue, stored in lower case.
    block->list()->activated(3);
    EXPECT_EQ(textProperty(part(led).properties, "color"), "blue");
    EXPECT_EQ(store.state().past.size(), before + 1);
    store.undo();
    EXPECT_EQ(block->list()->currentText(), "Red");

    struct Case {
        const char* type;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{"fuse", "State — intact", "State — blown"},
                          Case{"breaker", "State — closed", "State — tripped"},
                          Case{"pushbutton", "State — open", "State — closed"}}) {
        add(c.type);
        auto* state = qobject_cast<StateBlock*>(panel->block());
        ASSERT_NE(state, nullptr) << c.type;
        EXPECT_EQ(state->label()->text().toStdString(), c.first);
        // Counted after the part was added, so that the click alone is measured.
        const std::size_t steps = store.state().past.size();
        click(state->toggle());
        EXPECT_EQ(state->label()->text().toStdString(), c.second);
        EXPECT_EQ(store.state().past.size(), steps + 1);
    }
}

TEST_F(InspectorTest, BoardShowsItsErrorAndTheLastTwoHundredSerialLines) {
    const std::string board = add("esp32");
    SketchBlock* sketch = panel->sketchBlock();
    ASSERT_NE(sketch, nullptr);
    SerialMonitor* serial = sketch->serialMonitor();
    store.setProperty(board, "code", PropertyRecord("void setup() {}\nvoid loop() {}\n"));
    store.tickSimulation(0);
    EXPECT_TRUE(serial->showsEmptyText());
    EXPECT_EQ(serial->shownLines(), QStringList());
    EXPECT_FALSE(sketch->errorBox()->isVisibleTo(panel));
    // The empty place for the AI review sits between the error box and the serial monitor.
    ASSERT_NE(panel->aiReviewSlot(), nullptr);
    EXPECT_EQ(panel->aiReviewSlot()->objectName(), "aiReviewSlot");
    auto* column = static_cast<QVBoxLayout*>(sketch->layout());
    // The slot lies inside another widget, and that one is what the column holds, so its position
    // is the one to compare.
    const int slotAt = column->indexOf(panel->aiReviewSlot()->parentWidget());
    EXPECT_EQ(column->indexOf(sketch->errorBox()), slotAt - 1);
    EXPECT_EQ(column->indexOf(serial), slotAt + 1);
    ASSERT_NE(panel->serialHeadingRow(), nullptr);

    store.setProperty(board, "code",
                      PropertyRecord("void setup() {\n  for (int i = 0; i < 250; i++) {\n"
                                     "    Serial.println(i);\n  }\n}\nvoid loop() {}\n"));
    // setup runs in full within this tick. Of its 250 lines, 0 to 249, the first 50 are dropped
    // and the last 200 kept, so the list starts at 50.
    store.tickSimulation(100);
    const QStringList lines = serial->shownLines();
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.front(), "50");
    EXPECT_EQ(lines.back(), "249");
    EXPECT_FALSE(serial->showsEmptyText());

    // Lines arriving leave the reader where they scrolled to.
    QScrollBar* bar = serial->box()->verticalScrollBar();
    // A scroll bar limits its value to its maximum, so without this room the 20 set next would not
    // hold.
    ASSERT_GT(bar->maximum(), 20);
    bar->setValue(20);
    store.setProperty(board, "code",
                      PropertyRecord("void setup() {}\nvoid loop() {\n  Serial.println(\"x\");\n"
                                     "  delay(10);\n}\n"));
    store.tickSimulation(200);
    store.tickSimulation(300);
    // Shows that new lines did arrive; otherwise an unmoved scroll bar would prove nothing.
    EXPECT_EQ(serial->shownLines().back(), "x");
    EXPECT_EQ(bar->value(), 20);

    store.setProperty(board, "code", PropertyRecord("void setup() {\n  int x = ;\n}\n"));
    store.tickSimulation(400);
    EXPECT_TRUE(sketch->errorBox()->isVisibleTo(panel));
    EXPECT_TRUE(sketch->errorBox()->text().startsWith("⚠ Line 2:"))
        << sketch->errorBox()->text().toStdString();
}

}  // namespace
}  // namespace voltaro

namespace voltaro::testing {
namespace {

// The hint points to a page a user can open, not to a source path.
TEST_F(InspectorTest, TheSketchHintLinksToTheSketchLanguagePage) {
    add("esp32");
    auto* hint = panel->findChild<QLabel*>("sketchHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->text().contains("lib/runtime")) << hint->text().toStdString();
    const QString page = sketchLanguagePage();
    // Stops here if no page was found, since the checks below are built from its path.
    ASSERT_FALSE(page.isEmpty()) << "the page is found from the build folder";
    EXPECT_TRUE(page.endsWith("sketch-language.md"));
    // The address is compared in its encoded form, so a space or other special character in the
    // path still matches.
    EXPECT_TRUE(hint->text().contains(QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(hint->text().contains("the sketch language page"));
    // With this set, the label opens the link itself instead of only emitting a signal.
    EXPECT_TRUE(hint->openExternalLinks());
}

// The link reads on the panel in every theme: left to the platform it stays dark blue, which
// disappears on the dark panels.
TEST_F(InspectorTest, TheSketchHintLinkReadsInEveryTheme) {
    add("esp32");
    auto* hint = panel->findChild<QLabel*>("sketchHint");
    ASSERT_NE(hint, nullptr);
    // Captures the link's inline colour as six lower-case hex digits; a link without a colour of
    // its own does not match and fails below.
    const QRegularExpression linkColour(QStringLiteral("<a [^>]*style=\"color: (#[0-9a-f]{6})\""));
    for (const std::string& theme : THEMES) {
        SCOPED_TRACE(theme);
        applyTheme(theme);
        // The text is read after the theme change, so the label that already exists must have
        // taken the new link colour.
        const QRegularExpressionMatch match = linkColour.match(hint->text());
        ASSERT_TRUE(match.hasMatch()) << hint->text().toStdString();
        EXPECT_GE(contrastRatio(QColor(match.captured(1)), themeColors(theme).panelBg),
                  MIN_TEXT_CONTRAST);
    }
    // Leaves a fixed theme behind instead of whichever came last in THEMES.
    applyTheme("light");
}

}  // namespace
}  // namespace voltaro::testing
