/*
 * Drives the settings dialog with real clicks and key presses and checks both directions: stored
 * settings must show in its controls, and each control must write its setting and have a visible
 * effect. The effects are read from outside the dialog, as a painted toolbar pixel, the canvas's
 * simulation period or a toolbar button. A test opens the window first and then the dialog. Where
 * a test restarts, it reads only the store, the theme and the window afterwards, never the earlier
 * dialog pointer.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "dialog_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/dialogs/settings_dialog.h"

namespace voltaro::testing {
namespace {

using SettingsDialogTest = DialogTest;

// Returns a list rather than one name, so no highlight or two at once also fail the comparison. A
// button without the "current" property yields an invalid variant, which counts as false.
QStringList highlighted(const SettingsDialog& dialog) {
    QStringList names;
    for (QPushButton* button : dialog.themeButtons()) {
        if (button->property("current").toBool()) names << button->text();
    }
    return names;
}

// On the tick box's square, where a click toggles it.
void tick(QCheckBox* box) {
    // Without a point, mouseClick aims at the widget's centre, which in a wide check box can lie
    // beyond its label, where a click does nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The colour the toolbar is painted with, well inside it and clear of its buttons.
QColor toolbarColour(MainWindow& window) {
    return window.toolbar()->grab().toImage().pixelColor(window.toolbar()->width() - 4, 4);
}

TEST_F(SettingsDialogTest, ControlsShowTheStoredSettingsInTheirSections) {
    openWindow();
    // Each value is the opposite of, or differs from, what a fresh store gives, so a control left
    // at its default fails below.
    store->updateSettings({.theme = "dark",
                           .gridVisible = false,
                           .simSpeed = "slow",
                           .confirmBeforeDelete = true,
                           .autoSaveEnabled = false});
    auto* dialog = open<SettingsDialog>("Settings", DialogId::Settings);
    ASSERT_NE(dialog, nullptr);
    QStringList labels;
    for (QPushButton* button : dialog->themeButtons()) labels << button->text();
    // The order matters too: other tests pick Dark as index 1 and Midnight as index 2.
    EXPECT_EQ(labels, QStringList({"Light", "Dark", "Midnight", "Cyber"}));
    EXPECT_EQ(highlighted(*dialog), QStringList({"Dark"}));
    EXPECT_FALSE(dialog->gridBox()->isChecked());
    EXPECT_EQ(dialog->speedBox()->currentText(), "Slow");
    EXPECT_TRUE(dialog->confirmBox()->isChecked());
    EXPECT_FALSE(dialog->autoSaveBox()->isChecked());
    QStringList speeds;
    for (int i = 0; i < dialog->speedBox()->count(); ++i) speeds << dialog->speedBox()->itemText(i);
    EXPECT_EQ(speeds, QStringList({"Slow", "Normal", "Fast"}));

    QStringList headings;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // Labels without the property don't match, so only headings are collected, in the order of
        // the object tree.
        if (label->property("settingsRole") == "heading") headings << label->text();
    }
    EXPECT_EQ(headings, QStringList({"APPEARANCE", "SIMULATION", "PROJECT DEFAULTS"}));

    // A change made elsewhere shows at once.
    store->updateSettings({.gridVisible = true});
    EXPECT_TRUE(dialog->gridBox()->isChecked());
}

TEST_F(SettingsDialogTest, MidnightRecoloursTheWindowAtOnceAndSurvivesARestart) {
    openWindow();
    auto* dialog = open<SettingsDialog>("Settings", DialogId::Settings);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(highlighted(*dialog), QStringList({"Light"}));
    EXPECT_EQ(toolbarColour(*window), QColor("#f9fafb"));

    QTest::mouseClick(dialog->themeButtons()[2], Qt::LeftButton);
    // Lets pending style and paint events run before pixels are grabbed.
    QApplication::processEvents();
    EXPECT_EQ(window->openDialog(), DialogId::Settings);
    EXPECT_EQ(activeTheme(), "midnight");
    EXPECT_EQ(highlighted(*dialog), QStringList({"Midnight"}));
    EXPECT_EQ(toolbarColour(*window), QColor("#0a0e1f"));
    // The dialog's own box must change colour as well, not just the window behind it.
    EXPECT_EQ(frame(DialogId::Settings)->box()->grab().toImage().pixelColor(4, 4),
              QColor("#0a0e1f"));
    screenshot("dialog-settings");

    restart();
    EXPECT_EQ(store->state().settings.theme, "midnight");
    EXPECT_EQ(activeTheme(), "midnight");
    EXPECT_EQ(toolbarColour(*window), QColor("#0a0e1f"));
}

TEST_F(SettingsDialogTest, EachControlWritesItsFieldAndTakesEffect) {
    openWindow();
    auto* dialog = open<SettingsDialog>("Settings", DialogId::Settings);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window->canvas()->simulationPeriodMs(), 100);

    // "Fast" by keyboard: the drop-down takes focus and the arrow keys pick.
    dialog->speedBox()->setFocus();
    // One Down moves from Normal to Fast, the next row, and halves the period from 100 to 50 ms.
    QTest::keyClick(dialog->speedBox(), Qt::Key_Down);
    EXPECT_EQ(store->state().settings.simSpeed, "fast");
    EXPECT_EQ(window->canvas()->simulationPeriodMs(), 50);

    tick(dialog->gridBox());
    EXPECT_FALSE(store->state().settings.gridVisible);
    dialog->confirmBox()->setFocus();
    QTest::keyClick(dialog->confirmBox(), Qt::Key_Space);
    EXPECT_TRUE(store->state().settings.confirmBeforeDelete);

    // Auto-save off brings "Save" into the toolbar behind the backdrop; on removes it.
    tick(dialog->autoSaveBox());
    EXPECT_FALSE(store->state().settings.autoSaveEnabled);
    // isVisibleTo asks whether the button would show along with the window, whatever the window's
    // own state on screen.
    EXPECT_TRUE(window->toolbarButton("Save")->isVisibleTo(window.get()));
    tick(dialog->autoSaveBox());
    EXPECT_FALSE(window->toolbarButton("Save")->isVisibleTo(window.get()));
    // The third click leaves auto-save off, so the restart has a non-default value to bring back.
    tick(dialog->autoSaveBox());

    // All of it is in the stored record, read again after a restart.
    restart();
    const Settings& settings = store->state().settings;
    EXPECT_EQ(settings.simSpeed, "fast");
    EXPECT_FALSE(settings.gridVisible);
    EXPECT_TRUE(settings.confirmBeforeDelete);
    EXPECT_FALSE(settings.autoSaveEnabled);
    EXPECT_EQ(window->canvas()->simulationPeriodMs(), 50);
    EXPECT_TRUE(window->toolbarButton("Save")->isVisibleTo(window.get()));
}

TEST_F(SettingsDialogTest, AThemeOutsideTheFourHighlightsNoneAndShowsLight) {
    // Written before the window opens, so the settings start from this record. Neither value is
    // one the dialog offers.
    ASSERT_TRUE(kv->set(SETTINGS_KEY, R"({"theme":"sepia","simSpeed":"warp"})").ok());
    openWindow();
    auto* dialog = open<SettingsDialog>("Settings", DialogId::Settings);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(highlighted(*dialog).isEmpty());
    EXPECT_EQ(toolbarColour(*window), QColor("#f9fafb"));
    // "warp" matches no entry, so the drop-down selects nothing instead of falling back to Normal.
    EXPECT_EQ(dialog->speedBox()->currentIndex(), -1);
    // Clicking a theme then highlights it.
    QTest::mouseClick(dialog->themeButtons()[1], Qt::LeftButton);
    EXPECT_EQ(highlighted(*dialog), QStringList({"Dark"}));
}

}  // namespace
}  // namespace voltaro::testing
