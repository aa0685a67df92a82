// The wheel never changes a setting or property unseen: combo boxes and sliders take it only
// while focused, and pass it on to what scrolls around them otherwise.
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include "model/parts/properties.h"
#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/inspector/inspector_blocks.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/shell/dialog_frame.h"

namespace voltaro::testing {
namespace {

// Notches of the wheel over the middle of the widget, downwards for positive counts.
void wheel(QWidget* widget, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
        const QPointF at = QRectF(widget->rect()).center();
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(),
                          QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
    QApplication::processEvents();
}

class WheelGuardTest : public ShellTest {};

TEST_F(WheelGuardTest, ControlsIgnoreTheWheelUntilFocused) {
    openWindow();
    QApplication::setActiveWindow(window.get());

    // The inspector's LED colour list: two notches change nothing and record no undo step.
    const std::string led = store.addComponent("led", 200, 200);
    auto* block = qobject_cast<ColorBlock*>(window->inspector()->block());
    ASSERT_NE(block, nullptr);
    QComboBox* colours = block->list();
    window->canvas()->setFocus(Qt::MouseFocusReason);
    const std::size_t steps = store.state().past.size();
    wheel(colours, 2);
    EXPECT_EQ(colours->currentText(), "Red");
    EXPECT_EQ(store.state().past.size(), steps);
    EXPECT_EQ(colours->focusPolicy(), Qt::StrongFocus);

    // Settings: five notches over "Simulation speed" leave it at normal.
    click(button("Settings"));
    QApplication::processEvents();
    DialogFrame* settings = window->dialog(DialogId::Settings);
    auto* speed = settings->findChild<QComboBox*>("settingSpeed");
    ASSERT_NE(speed, nullptr);
    ASSERT_FALSE(speed->hasFocus());
    wheel(speed, 5);
    EXPECT_EQ(store.state().settings.simSpeed, "normal");
    EXPECT_EQ(speed->currentText(), "Normal");

    // Once the user has clicked or tabbed into it, the wheel works as usual.
    speed->setFocus(Qt::TabFocusReason);
    wheel(speed, 1);
    EXPECT_EQ(speed->currentText(), "Fast");
    QTest::mouseClick(settings->closeButton(), Qt::LeftButton);

    // Time Travel's slider, unfocused, keeps the moment shown.
    for (int i = 0; i < 5; ++i) history.pushSnapshot(i * 100.0, emptySolveResult(), {}, {}, {});
    history.setScrubIndex(2);
    click(button("Time Travel"));
    QApplication::processEvents();
    auto* slider = window->dialog(DialogId::TimeTravel)->findChild<QSlider*>("historySlider");
    ASSERT_NE(slider, nullptr);
    ASSERT_FALSE(slider->hasFocus());
    wheel(slider, 2);
    EXPECT_EQ(history.state().scrubIndex, std::optional<std::size_t>(2));
}

TEST_F(WheelGuardTest, TheWheelOverAnUnfocusedControlScrollsWhatHoldsIt) {
    openWindow();
    // A tall panel in a scroll area with a combo box in it, as the dialogs and inspector are.
    QScrollArea area;
    auto* inner = new QWidget;
    inner->setMinimumHeight(2000);
    auto* combo = new QComboBox(inner);
    combo->addItems({"one", "two", "three"});
    combo->move(10, 10);
    area.setWidget(inner);
    area.resize(200, 200);
    area.show();
    QApplication::processEvents();
    area.setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(combo->hasFocus());
    wheel(combo, 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace voltaro::testing
