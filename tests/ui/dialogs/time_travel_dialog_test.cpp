/*
 * Checks the text for a moment's age and the dialog that moves through recorded simulation
 * snapshots. The history's scrubIndex is the state everything shares: empty means live, a number
 * means paused on that snapshot, even when it is the newest. Most tests give the dialog its own
 * history and push snapshots at chosen times, so indexes and offsets can be worked out by hand.
 * The last test uses the whole window to show that the same index stops the canvas from ticking.
 */
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "dialog_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/dialogs/time_travel_dialog.h"

namespace voltaro::testing {
namespace {

TEST(FormatOffsetTest, NowWithinAFiftiethOfASecondThenTenthsOfASecondBack) {
    struct Case {
        // How far the shown moment lies behind the newest, in milliseconds; a negative value puts
        // it ahead, which also reads "now".
        double backMs;
        const char* label;
    };
    // Offsets round to the nearest tenth: 2460 ms is 24.6 tenths and gives 2.5, 2440 ms is 24.4
    // and gives 2.4. The half goes up, so 29950 ms, 299.5 tenths, reads 30.0.
    const Case cases[] = {
        {0, "now"},      {49, "now"},     {-300, "now"},     {2460, "-2.5s"},
        {2440, "-2.4s"}, {1000, "-1.0s"}, {29950, "-30.0s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatOffset(10000 + c.backMs, 10000).toStdString(), c.label) << c.backMs;
    }
}

// The dialog alone on its own history, so that no simulation tick adds snapshots meanwhile.
class TimeTravelDialogTest : public ::testing::Test {
  protected:
    // Only the time and the serial lines matter to these tests; the other parts of a snapshot stay
    // empty.
    void push(double tMs, SerialLineMap serial = {}) {
        history.pushSnapshot(tMs, emptySolveResult(), {}, {}, serial);
    }
    // Snapshots pushed before this call test how the dialog starts, those pushed after it test how
    // it follows the history. The dialog has to be really shown, because a child's isVisible() is
    // false while its parent is hidden.
    void show() {
        dialog = std::make_unique<TimeTravelDialog>(history);
        dialog->resize(416, 400);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Declared before the dialog, so it is destroyed after it; the dialog is built on a reference
    // to this history.
    HistoryStore history;
    std::unique_ptr<TimeTravelDialog> dialog;
};

TEST_F(TimeTravelDialogTest, FewerThanTwoSnapshotsShowOnlyTheWaitingText) {
    show();
    EXPECT_TRUE(dialog->notEnoughLabel()->isVisible());
    EXPECT_FALSE(dialog->historyPanel()->isVisible());
    push(0);
    EXPECT_TRUE(dialog->notEnoughLabel()->isVisible());
    EXPECT_FALSE(dialog->historyPanel()->isVisible());
    EXPECT_FALSE(dialog->slider()->isVisible());
    EXPECT_EQ(dialog->notEnoughLabel()->text(),
              "Not enough simulation history yet — give it a few seconds.");

    // The second snapshot swaps the waiting text for the controls without reopening. Slider
    // positions are snapshot indexes, so two snapshots give a maximum of 1.
    push(100);
    EXPECT_FALSE(dialog->notEnoughLabel()->isVisible());
    EXPECT_TRUE(dialog->slider()->isVisible());
    EXPECT_EQ(dialog->slider()->maximum(), 1);
    EXPECT_EQ(dialog->offsetLabel()->text(), "now");
    EXPECT_EQ(history.state().scrubIndex, std::nullopt);
}

TEST_F(TimeTravelDialogTest, StepButtonsMoveThroughThePastAndLiveReturns) {
    // Snapshots at 0, 100, 200 and 300 ms, with indexes 0 to 3.
    for (int i = 0; i < 4; ++i) push(i * 100.0);
    show();
    EXPECT_TRUE(dialog->liveButton()->property("live").toBool());
    EXPECT_TRUE(dialog->stepBackButton()->isEnabled());
    EXPECT_FALSE(dialog->stepForwardButton()->isEnabled());

    // From live, one step back is the second newest, and the view is paused there.
    click(dialog->stepBackButton());
    EXPECT_EQ(history.state().scrubIndex, 2u);
    EXPECT_EQ(dialog->slider()->value(), 2);
    // Index 2 is at 200 ms and the newest at 300 ms, so the offset is 100 ms.
    EXPECT_EQ(dialog->offsetLabel()->text(), "-0.1s");
    EXPECT_FALSE(dialog->liveButton()->property("live").toBool());
    EXPECT_TRUE(dialog->stepForwardButton()->isEnabled());

    click(dialog->stepBackButton());
    click(dialog->stepBackButton());
    EXPECT_EQ(history.state().scrubIndex, 0u);
    EXPECT_FALSE(dialog->stepBackButton()->isEnabled());
    click(dialog->stepBackButton());  // disabled: ignored
    EXPECT_EQ(history.state().scrubIndex, 0u);

    click(dialog->stepForwardButton());
    EXPECT_EQ(history.state().scrubIndex, 1u);
    // Stepping forward to the newest stays paused, with forward now disabled.
    click(dialog->stepForwardButton());
    click(dialog->stepForwardButton());
    // The index is 3 and not empty: reaching the newest by stepping is still a pause, and only the
    // live button clears it.
    EXPECT_EQ(history.state().scrubIndex, 3u);
    EXPECT_FALSE(dialog->stepForwardButton()->isEnabled());

    click(dialog->liveButton());
    EXPECT_EQ(history.state().scrubIndex, std::nullopt);
    EXPECT_TRUE(dialog->liveButton()->property("live").toBool());
    // Live follows new snapshots; a picked moment stays put when they come.
    push(400);
    EXPECT_EQ(dialog->slider()->value(), 4);
    // While live, scrubIndex stays empty, yet shownIndex gives the newest snapshot, here the
    // fifth.
    EXPECT_EQ(dialog->shownIndex(), 4u);
}

TEST_F(TimeTravelDialogTest, TheSliderPicksAMomentAndItsRightEndStaysPausedOnNow) {
    for (int i = 0; i < 30; ++i) push(i * 100.0);
    show();
    std::vector<int> announced;
    // Connected after the dialog is shown, so only the moves made below are recorded.
    QObject::connect(dialog.get(), &TimeTravelDialog::shownIndexChanged,
                     [&announced](int index) { announced.push_back(index); });
    dialog->slider()->setFocus();
    QTest::keyClick(dialog->slider(), Qt::Key_Home);
    EXPECT_EQ(history.state().scrubIndex, 0u);
    // Thirty snapshots end at 2900 ms, and Home goes to the one at 0.
    EXPECT_EQ(dialog->offsetLabel()->text(), "-2.9s");
    QTest::keyClick(dialog->slider(), Qt::Key_Right);
    EXPECT_EQ(history.state().scrubIndex, 1u);
    QTest::keyClick(dialog->slider(), Qt::Key_End);
    EXPECT_EQ(history.state().scrubIndex, 29u);
    EXPECT_EQ(dialog->offsetLabel()->text(), "now");
    EXPECT_FALSE(dialog->liveButton()->property("live").toBool());
    // One announcement per key press, in order; an update echoed between slider and history would
    // add extra entries.
    EXPECT_EQ(announced, (std::vector<int>{0, 1, 29}));

    // What a readings plot would do: move the shown moment itself.
    dialog->scrubTo(12);
    EXPECT_EQ(history.state().scrubIndex, 12u);
    EXPECT_EQ(dialog->slider()->value(), 12);
    // An index past the end is clamped to the last snapshot, 29.
    dialog->scrubTo(1000);
    EXPECT_EQ(history.state().scrubIndex, 29u);
}

TEST_F(TimeTravelDialogTest, SerialOutputOfTheShownMomentUnderItsHeading) {
    push(0, {});
    // A board with an empty list differs from a board that is absent: the first still brings the
    // heading, the second doesn't.
    push(100, {{"board", {"1", "2", "3", "4", "5", "6", "7"}}, {"quiet", {}}});
    push(200, {{"quiet", {}}});
    show();
    // Live: a board that printed nothing still brings the heading, with no lines.
    EXPECT_TRUE(dialog->serialHeading()->isVisible());
    EXPECT_EQ(dialog->serialHeading()->text(), "Serial output at this point");
    EXPECT_TRUE(dialog->serialText()->text().isEmpty());

    click(dialog->stepBackButton());
    EXPECT_TRUE(dialog->serialHeading()->isVisible());
    // Only the last five of the seven lines are shown, and the quiet board adds nothing to the
    // text.
    EXPECT_EQ(dialog->serialText()->text(), "3\n4\n5\n6\n7");

    // No board at all: no heading.
    click(dialog->stepBackButton());
    EXPECT_FALSE(dialog->serialHeading()->isVisible());
    EXPECT_FALSE(dialog->serialText()->isVisible());
}

using TimeTravelWindowTest = DialogTest;

TEST_F(TimeTravelWindowTest, ScrubbingPausesTheCanvasUntilLiveEvenAfterClosing) {
    openWindow();
    // Starts from an empty history, so its content comes from the ticks and the push that follow.
    history.clear();
    for (int i = 0; i < 6; ++i) window->canvas()->tick();
    history.pushSnapshot(0, emptySolveResult(), {}, {},
                         {{"board", {"Hello from the board", "tick 1", "tick 2"}}});
    auto* dialog = open<TimeTravelDialog>("Time Travel", DialogId::TimeTravel);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QVBoxLayout*>("readingsPlotSlot"), nullptr);
    EXPECT_EQ(dialog->readingsPlotSlot()->count(), 1) << "the readings plot sits under the slider";
    screenshot("dialog-time-travel");

    QTest::mouseClick(dialog->stepBackButton(), Qt::LeftButton);
    // Copied out of the history, so it can be compared with the slider of the next opening.
    const auto picked = history.state().scrubIndex;
    ASSERT_TRUE(picked.has_value());
    const std::size_t count = history.state().snapshots.size();
    // Ticking by hand tests the pause directly, without waiting for the simulation timer.
    window->canvas()->tick();
    EXPECT_EQ(history.state().snapshots.size(), count) << "a paused canvas must not tick";

    // Closing keeps the pause; "● Live" in a new opening resumes.
    close(DialogId::TimeTravel);
    window->canvas()->tick();
    EXPECT_EQ(history.state().snapshots.size(), count);
    dialog = open<TimeTravelDialog>("Time Travel", DialogId::TimeTravel);
    ASSERT_NE(dialog, nullptr);
    // The new dialog takes its position from the history, which kept the picked index while no
    // dialog was open.
    EXPECT_EQ(dialog->slider()->value(), static_cast<int>(*picked));
    QTest::mouseClick(dialog->liveButton(), Qt::LeftButton);
    window->canvas()->tick();
    // Exactly one more: the ticks refused during the pause are not made up for later.
    EXPECT_EQ(history.state().snapshots.size(), count + 1);
}

}  // namespace
}  // namespace voltaro::testing
