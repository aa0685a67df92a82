/*
 * Drives a complete window through its toolbar, dialogs, inspector and closing, and compares what
 * it shows with what the stores hold. The tests act by clicks, keys or direct calls on the store,
 * then read the widgets, the store's state or the text written to the key-value store. openWindow
 * has to come first in each test, because the window does not exist before it. The fading status
 * text is stepped with the manual clock, so its end can be checked to the millisecond.
 */
#include <algorithm>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "shell_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/palette/circuit_tabs.h"
#include "ui/palette/palette_view.h"
#include "ui/shell/dialog_frame.h"

namespace voltaro::testing {
namespace {

using MainWindowTest = ShellTest;

TEST_F(MainWindowTest, OpensAsTheDescribedWindowWithItsRegions) {
    openWindow();
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Voltaro");
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->palette()->width(), 192);
    EXPECT_EQ(window->inspector()->width(), 224);
    // The work row between palette and inspector is narrower than the canvas at this size:
    // the view fills it and zooms out to show the whole surface, and nothing scrolls.
    EXPECT_EQ(window->canvas()->size(), window->canvasArea()->viewport()->size());
    // The side panels leave at most 1280 - 192 - 224 = 864 pixels for a surface 960 wide, so the
    // scale has to fall below 1.
    EXPECT_LT(window->canvas()->scale(), 1);
    EXPECT_TRUE(window->canvas()->visibleCanvasRect().contains(QRectF(0, 0, 960, 640)));
    EXPECT_EQ(window->canvasArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(window->canvasArea()->verticalScrollBar()->maximum(), 0);

    // For people to look at.
    QDir().mkpath(VOLTARO_TEST_OUTPUT_DIR);
    // Saving fails if the folder is missing, hence the mkpath before it. The path is joined from
    // adjacent string literals, so the macro has to be a literal too.
    EXPECT_TRUE(window->grab().save(VOLTARO_TEST_OUTPUT_DIR "/window.png"));

    EXPECT_EQ(window->inspector()->shownText(), InspectorPanel::EMPTY_TEXT);
    EXPECT_TRUE(window->statusText().isEmpty());
    EXPECT_EQ(window->openDialog(), std::nullopt);

    // A first start on an empty store has its project stored and its one tab shown.
    const auto stored = kv.value(PROJECTS_KEY);
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find("Untitled Project"), std::string::npos);
    // An assertion that ends the test, because front() on an empty list is undefined.
    ASSERT_EQ(window->circuitTabs()->tabs().size(), 1u);
    EXPECT_EQ(window->circuitTabs()->tabs().front()->name(), "Circuit 1");
}

TEST_F(MainWindowTest, CanvasSitsCentredBetweenPaletteAndInspector) {
    openWindow();
    // At this width 1700 - 192 - 224 = 1284 pixels lie between the panels, more than the 960 of
    // the surface, so the view no longer has to shrink to fit the width.
    window->resize(1700, 900);
    QApplication::processEvents();
    const QRect palette = window->palette()->geometry();
    // The canvas sits inside a scroll area and its own geometry is relative to its parent there;
    // mapTo brings it into window coordinates so that it can be compared with the panels.
    const QRect canvas(window->canvas()->mapTo(window.get(), QPoint(0, 0)),
                       window->canvas()->size());
    const QRect inspector(window->inspector()->mapTo(window.get(), QPoint(0, 0)),
                          window->inspector()->size());
    EXPECT_EQ(window->canvasArea()->horizontalScrollBar()->maximum(), 0);
    // QRect::right() is left + width - 1, so a panel touching the window's edge ends at width() -
    // 1.
    EXPECT_EQ(inspector.right(), window->width() - 1);
    // One pixel of difference is allowed because an odd remainder cannot be halved: 325 spare
    // pixels become 162 and 163. The off-by-one in right() adds the same to both gaps and cancels
    // out.
    EXPECT_LE(std::abs((canvas.left() - palette.right()) - (inspector.left() - canvas.right())), 1);
    const QRect area(window->canvasArea()->mapTo(window.get(), QPoint(0, 0)),
                     window->canvasArea()->size());
    EXPECT_LE(std::abs((canvas.top() - area.top()) - (area.bottom() - canvas.bottom())), 1);
}

TEST_F(MainWindowTest, ToolbarHoldsEveryItemInOrderAndShowsItWholeAtTheWindowSize) {
    openWindow();
    QStringList texts;
    // findChildren follows the object tree and includes hidden widgets, so Save is in the list
    // although autosave hides it at this point. Positions on screen are checked separately at the
    // end.
    for (auto* button : window->toolbar()->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    const QStringList expected = {"Rotate",         "Delete",       "Undo",
                                  "Redo",           "My Projects",  "Settings",
                                  "Diagnostics",    "AI Assistant", "Learn",
                                  "Time Travel",    "Challenge",    "Import from Photo",
                                  "Live Narration", "Save"};
    EXPECT_EQ(texts, expected);

    // Four separators: after the name, and between the editing, history, project and dialog
    // groups.
    std::vector<int> separators;
    // QLabel is a QFrame as well, so the search also returns labels; the themeRole property picks
    // out the separators.
    for (auto* line : window->toolbar()->findChildren<QFrame*>()) {
        if (line->property("themeRole").toString() == "separator") {
            separators.push_back(line->mapTo(window->toolbar(), QPoint(0, 0)).x());
            EXPECT_EQ(line->size(), QSize(1, 20));
        }
    }
    // The tree's order need not be the order on screen, so the positions are sorted before each is
    // matched with its neighbours.
    std::sort(separators.begin(), separators.end());
    ASSERT_EQ(separators.size(), 4u);
    // The button to the left and to the right of each separator. The first has no left neighbour
    // here because the program's name is not a button.
    const std::pair<const char*, const char*> around[] = {{nullptr, "Rotate"},
                                                          {"Delete", "Undo"},
                                                          {"Redo", "My Projects"},
                                                          {"Settings", "Diagnostics"}};
    for (std::size_t i = 0; i < 4; ++i) {
        if (around[i].first) {
            EXPECT_GT(separators[i], button(around[i].first)->geometry().right());
        }
        EXPECT_LT(separators[i], button(around[i].second)->x());
        if (i > 0) {
            EXPECT_GT(separators[i], separators[i - 1]);
        }
    }

    // With and without Save: left to right as listed, each button wide enough for its text
    // and inside the toolbar.
    for (bool autosave : {true, false}) {
        SCOPED_TRACE(autosave ? "autosave on" : "autosave off");
        SettingsPatch patch;
        patch.autoSaveEnabled = autosave;
        store.updateSettings(patch);
        QApplication::processEvents();
        // Starting at -1 lets the first button begin at x = 0 and still pass the strict
        // comparison.
        int lastRight = -1;
        // With autosave on, the last of the 14 entries, Save, is left out, since it is hidden then
        // and would fail the visibility check.
        for (const QString& text : autosave ? expected.mid(0, expected.size() - 1) : expected) {
            QPushButton* item = button(text.toUtf8().constData());
            ASSERT_TRUE(item->isVisible()) << text.toStdString();
            const QRect box = item->geometry();
            EXPECT_GT(box.left(), lastRight) << text.toStdString();
            EXPECT_LE(box.right(), window->toolbar()->width() - 12) << text.toStdString();
            // The advance is the bare text without any padding, so this is a lower bound: a
            // narrower button would have to cut its label.
            EXPECT_GE(box.width(), item->fontMetrics().horizontalAdvance(text))
                << text.toStdString();
            lastRight = box.right();
        }
    }
}

TEST_F(MainWindowTest, RotateAndDeleteFollowTheSelection) {
    openWindow();
    QPushButton* rotate = button("Rotate");
    QPushButton* remove = button("Delete");
    QPushButton* undo = button("Undo");
    QPushButton* redo = button("Redo");
    EXPECT_FALSE(rotate->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // A new part is selected at once, which is why Rotate and Delete become enabled without a call
    // to selectComponent; the addition is also the first step to undo.
    const std::string id = store.addComponent("battery", 200, 200);
    EXPECT_TRUE(rotate->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(undo->isEnabled());

    click(rotate);
    ASSERT_EQ(store.state().components->size(), 1u);
    EXPECT_EQ(store.state().components->front().rotation, 90);

    // A disabled button ignores clicks.
    store.selectComponent(std::nullopt);
    EXPECT_FALSE(rotate->isEnabled());
    EXPECT_EQ(rotate->cursor().shape(), Qt::ForbiddenCursor);
    click(rotate);
    EXPECT_EQ(store.state().components->front().rotation, 90);

    // The part was deselected above, and Delete acts on the selection, so it has to be selected
    // again by its id.
    store.selectComponent(id);
    click(remove);  // confirmation is off by default: no question
    EXPECT_TRUE(store.state().components->empty());
    EXPECT_FALSE(rotate->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    click(undo);
    EXPECT_EQ(store.state().components->size(), 1u);
    EXPECT_TRUE(redo->isEnabled());
    click(redo);
    EXPECT_TRUE(store.state().components->empty());
}

TEST_F(MainWindowTest, DeleteAsksFirstWhenConfirmationIsOn) {
    openWindow();
    SettingsPatch confirm;
    confirm.confirmBeforeDelete = true;
    store.updateSettings(confirm);

    struct Case {
        QMessageBox::StandardButton answer;
        std::size_t partsAfter;
    };
    // Cancel comes first so that its part survives for the second round: the first round adds one
    // and keeps it, the second finds it there and removes it.
    for (const Case& c : {Case{QMessageBox::Cancel, 1}, Case{QMessageBox::Ok, 0}}) {
        if (store.state().components->empty()) store.addComponent("resistor", 120, 120);
        // Taken after the part is added, so that the undo step of the addition is not counted as
        // one of the deletion.
        const auto pastBefore = store.state().past.size();
        // The answerer looks for the box from a timer, so it has to be running before the click.
        // The checks right after the click rely on the question having been answered by the time
        // it returns.
        ConfirmationAnswerer answerer(c.answer);
        click(button("Delete"));
        EXPECT_TRUE(answerer.asked());
        EXPECT_EQ(answerer.message(), "Delete this component?");
        EXPECT_EQ(store.state().components->size(), c.partsAfter);
        EXPECT_EQ(store.state().past.size(), pastBefore + (c.partsAfter == 0 ? 1 : 0));
    }
}

TEST_F(MainWindowTest, SaveButtonOnlyWhileAutosaveIsOffAndSavedFadesAfterTheFirstClick) {
    openWindow();
    QPushButton* save = button("Save");
    EXPECT_FALSE(save->isVisible());

    SettingsPatch manual;
    manual.autoSaveEnabled = false;
    store.updateSettings(manual);
    ASSERT_TRUE(save->isVisible());

    store.addComponent("led", 400, 200);
    click(save);
    EXPECT_EQ(window->statusText(), "Saved");
    const auto stored = kv.value(PROJECTS_KEY);
    ASSERT_TRUE(stored.has_value());
    // The quotes belong to the search, so only the complete string matches and not the same
    // letters inside a longer word.
    EXPECT_NE(stored->find("\"led\""), std::string::npos);

    // A second click a second later: the first click's timer still clears the text.
    clock.advance(1000);
    click(save);
    // Counted from the first click, 1000 + 499 = 1499 ms still shows the text and 1500 clears it.
    // A timer restarted by the second click would have kept it until 2500.
    clock.advance(499);
    EXPECT_EQ(window->statusText(), "Saved");
    clock.advance(1);
    EXPECT_TRUE(window->statusText().isEmpty());
    // Goes past 2500 ms, when the second click's own delay would end, to show that the text does
    // not come back.
    clock.advance(2000);
    EXPECT_TRUE(window->statusText().isEmpty());

    SettingsPatch automatic;
    automatic.autoSaveEnabled = true;
    store.updateSettings(automatic);
    EXPECT_FALSE(save->isVisible());
}

TEST_F(MainWindowTest, RefusedSaveIsShownInsteadOfSaved) {
    openWindow();
    SettingsPatch manual;
    manual.autoSaveEnabled = false;
    store.updateSettings(manual);

    // Refused only now, so the writes made while opening the window and changing the setting still
    // succeed and the failure belongs to the Save click.
    kv.refuse = true;
    click(button("Save"));
    ASSERT_TRUE(store.state().persistenceError.has_value());
    EXPECT_EQ(window->statusText().toStdString(), *store.state().persistenceError);
    // Shown in the error red.
    auto* status = window->toolbar()->findChild<QLabel*>("statusText");
    ASSERT_NE(status, nullptr);
    // The label is painted into an image and searched for one clearly red pixel. The limits are
    // loose because smoothed glyph edges blend with the background, and the search stops at the
    // first match.
    const QImage shown = status->grab().toImage();
    bool red = false;
    for (int x = 0; x < shown.width() && !red; ++x) {
        for (int y = 0; y < shown.height() && !red; ++y) {
            const QColor c = shown.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    }
    EXPECT_TRUE(red);

    // Once writing works again, the next save has to replace the error with the usual text.
    kv.refuse = false;
    click(button("Save"));
    EXPECT_EQ(window->statusText(), "Saved");
}

TEST_F(MainWindowTest, ToolbarButtonsOpenTheirTitledFramesAndOnlyCloseClosesThem) {
    openWindow();
    struct Case {
        const char* button;
        DialogId id;
        const char* title;
        int width;
    };
    // The button's text and the frame's title are listed separately because they differ for some
    // dialogs, such as "Learn" and "Learn Voltaro".
    const Case cases[] = {
        {"My Projects", DialogId::MyProjects, "My Projects", 448},
        {"Settings", DialogId::Settings, "Settings", 384},
        {"Diagnostics", DialogId::Diagnostics, "Diagnostics", 448},
        {"AI Assistant", DialogId::Assistant, "Voltaro Assistant", 448},
        {"Learn", DialogId::Learn, "Learn Voltaro", 640},
        {"Time Travel", DialogId::TimeTravel, "Time Travel", 448},
        {"Challenge", DialogId::Challenge, "AI Challenge", 480},
        {"Import from Photo", DialogId::ImportPhoto, "Import from Photo", 480},
        {"Live Narration", DialogId::LiveNarration, "Live Narration", 384},
    };
    // Gives the store a step to undo, so that a Ctrl+Z getting past an open dialog would show as a
    // change in the history.
    store.addComponent("battery", 200, 200);
    const QPoint rotateCentre =
        button("Rotate")->mapTo(window.get(), button("Rotate")->rect().center());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(button(c.button));
        ASSERT_EQ(window->openDialog(), c.id);
        DialogFrame* frame = window->dialog(c.id);
        EXPECT_EQ(frame->title(), c.title);
        // A child's geometry is relative to its parent, so covering the whole window means being
        // equal to the window's rect().
        EXPECT_EQ(frame->geometry(), window->rect());
        EXPECT_EQ(frame->box()->width(), c.width);
        EXPECT_EQ(frame->box()->geometry().center().x(), window->rect().center().x());
        EXPECT_LE(frame->box()->height(), 512);

        // The backdrop is on top of everything behind it.
        QWidget* under = window->childAt(rotateCentre);
        // childAt returns the innermost widget at a point, which can be the frame itself or
        // something inside it; either proves that Rotate is covered.
        EXPECT_TRUE(under == frame || frame->isAncestorOf(under));

        // Neither a click on the backdrop, nor Escape, nor the undo keys reach anything.
        const auto pastBefore = store.state().past.size();
        // The point (5, 5) is outside the box: even the widest one, 640 in a window of 1280,
        // starts at x = 320.
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(frame, Qt::Key_Escape);
        // Sent to the window and not to the frame, so it also tests that the window's own undo
        // shortcut is held back while a dialog is open.
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window->openDialog(), c.id);
        EXPECT_EQ(store.state().past.size(), pastBefore);

        click(frame->closeButton());
        EXPECT_EQ(window->openDialog(), std::nullopt);
        EXPECT_FALSE(frame->isVisible());
    }
}

TEST_F(MainWindowTest, DialogBoxHeightsFollowTheirRules) {
    openWindow();
    // Returns a factory that makes a new widget of the given height on each call. The height is
    // captured by value because the factory outlives this call.
    auto contentOf = [](int height) {
        return [height](DialogFrame&) {
            auto* content = new QWidget;
            content->setMinimumHeight(height);
            content->setFixedHeight(height);
            return content;
        };
    };
    struct Case {
        DialogId id;
        int contentHeight;
        int minBox;
        int maxBox;
    };
    // Where the box follows its content, the range from 100 to 200 leaves room for what the frame
    // puts around it; the capped and fixed heights are exact.
    const Case cases[] = {
        {DialogId::Settings, 100, 100, 200},     // as tall as its content
        {DialogId::MyProjects, 2000, 640, 640},  // at most 80 % of 800
        {DialogId::MyProjects, 100, 100, 200},   // ...but no taller than its content
        {DialogId::Challenge, 2000, 640, 640},   // scrolling, at most 80 %
        {DialogId::Learn, 50, 512, 512},         // fixed
    };
    for (const Case& c : cases) {
        DialogFrame* frame = window->dialog(c.id);
        SCOPED_TRACE(frame->title().toStdString());
        // The factory is set before opening because the content is made when the dialog opens.
        frame->setContentFactory(contentOf(c.contentHeight));
        frame->openDialog();
        const int height = frame->box()->height();
        EXPECT_GE(height, c.minBox);
        EXPECT_LE(height, c.maxBox);
        EXPECT_EQ(frame->box()->geometry().center(), window->rect().center());
        frame->closeDialog();
    }

    // A resize while open keeps the backdrop over the window and the box centred in it.
    DialogFrame* projects = window->dialog(DialogId::MyProjects);
    projects->setContentFactory(contentOf(2000));
    projects->openDialog();
    window->resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(projects->geometry(), window->rect());
    // The limit follows the new window height: 80 % of 600 is 480, although the content still asks
    // for 2000.
    EXPECT_EQ(projects->box()->height(), 480);
    EXPECT_EQ(projects->box()->geometry().center(), window->rect().center());
    projects->closeDialog();
}

TEST_F(MainWindowTest, OpeningADialogFromAnotherReplacesIt) {
    openWindow();
    int settingsClosed = 0;
    QObject::connect(window->dialog(DialogId::Settings), &DialogFrame::closed,
                     [&settingsClosed]() { ++settingsClosed; });
    window->dialog(DialogId::Settings)->openDialog();
    // Settings is deliberately left open here; opening Learn has to close it.
    window->dialog(DialogId::Learn)->openDialog();
    EXPECT_EQ(window->openDialog(), DialogId::Learn);
    EXPECT_FALSE(window->dialog(DialogId::Settings)->isOpen());
    // Being replaced counts as being closed, so whoever listens to the signal hears of it exactly
    // once.
    EXPECT_EQ(settingsClosed, 1);
    window->dialog(DialogId::Learn)->closeDialog();
    // Closing the second dialog does not bring the first one back.
    EXPECT_EQ(window->openDialog(), std::nullopt);
}

TEST_F(MainWindowTest, ClosingADialogDiscardsWhatItHeld) {
    openWindow();
    DialogFrame* frame = window->dialog(DialogId::Settings);
    int made = 0;
    // Counts its calls, so the test can tell content made anew from content that was merely hidden
    // and shown again.
    frame->setContentFactory([&made](DialogFrame&) {
        ++made;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* field = new QLineEdit;
        field->setObjectName("typed");
        column->addWidget(field);
        return content;
    });
    click(button("Settings"));
    auto* field = frame->findChild<QLineEdit*>("typed");
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "half-typed");
    EXPECT_EQ(field->text(), "half-typed");
    click(frame->closeButton());
    // Pending events are handled before reopening. The field is looked up by name again, and an
    // old one still in the tree could be found instead of the new one.
    QApplication::processEvents();

    click(button("Settings"));
    auto* fresh = frame->findChild<QLineEdit*>("typed");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->text().isEmpty());
    EXPECT_EQ(made, 2);
    click(frame->closeButton());
}

TEST_F(MainWindowTest, ClosingTheWindowWritesAnEditStillWaitingForAutosave) {
    openWindow();
    store.addComponent("buzzer", 280, 280);
    // The clock has not been advanced since the edit, so autosave has not come due and the stored
    // text still lacks the part.
    ASSERT_EQ(kv.value(PROJECTS_KEY)->find("\"buzzer\""), std::string::npos);
    window->close();
    // Still without advancing the clock, so the write can only have come from closing the window.
    EXPECT_NE(kv.value(PROJECTS_KEY)->find("\"buzzer\""), std::string::npos);
}

TEST_F(MainWindowTest, InspectorNamesTheSelectedPart) {
    openWindow();
    const std::string id = store.addComponent("battery", 200, 200);
    // Read without running the event loop: the inspector has to follow the store's change at once.
    EXPECT_EQ(window->inspector()->shownText(), "Battery");
    store.deleteComponent(id);
    EXPECT_EQ(window->inspector()->shownText(), InspectorPanel::EMPTY_TEXT);
}

}  // namespace
}  // namespace voltaro::testing
