/*
 * Tests the course dialog against the single stored record that holds its progress. A test chooses
 * a lesson, ticks or clears its box, and compares the raw JSON in the store, the count line and
 * the marks on the lesson buttons, which are addressed by one index over the whole list. Most
 * window tests use the real store and reopen the dialog to see what it reads back; the last test
 * runs the dialog alone on a store that can refuse writes.
 */
#include <set>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "dialog_fixture.h"
#include "shell_fixture.h"
#include "ui/dialogs/learn_dialog.h"
#include "ui/dialogs/lessons.h"

namespace voltaro::testing {
namespace {

using LearnDialogTest = DialogTest;

// A failed read and an absent key both give "(none)", which is not JSON and so cannot be mistaken
// for a record.
std::string stored(KeyValueStore& kv) {
    auto value = kv.get(COURSE_PROGRESS_KEY);
    return value.ok() && value.value() ? *value.value() : "(none)";
}

// Clicks 8 pixels from the left edge, on the tick mark. A tick box reacts only on its mark and
// label, so a click in the middle of a wide one could miss.
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

TEST(LessonCatalogueTest, FourLevelsOfThreeLessonsWithUniqueKeys) {
    std::set<std::string> keys;
    ASSERT_EQ(courseLevels().size(), 4u);
    for (const Level& level : courseLevels()) {
        EXPECT_EQ(level.lessons.size(), 3u) << level.id;
        for (const Lesson& lesson : level.lessons) {
            // insert() reports false for a key that is already there, so two lessons with one key
            // fail here.
            EXPECT_TRUE(keys.insert(lessonKey(level, lesson)).second);
            EXPECT_FALSE(lesson.hint.empty()) << lesson.id;
        }
    }
    // The set is sorted, so its first key is the smallest in the alphabet and not the first lesson
    // of the course: "adding-a-switch" comes before "light-an-led".
    EXPECT_EQ(*keys.begin(), "basics:adding-a-switch");
    EXPECT_TRUE(keys.count("semiconductors-sensors:diode-polarity"));
    EXPECT_EQ(courseLessonCount(), 12u);
}

TEST_F(LearnDialogTest, EmptyStoreShowsNothingCompleteAndNoLessonChosen) {
    openWindow();
    auto* dialog = open<LearnDialog>("Learn", DialogId::Learn);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countText(), "0 / 12 lessons complete");
    ASSERT_EQ(dialog->lessonButtons().size(), 12u);
    EXPECT_EQ(dialog->lessonButtons().front()->text(), "⬜ Light an LED");
    EXPECT_EQ(dialog->lessonButtons().back()->text(), "⬜ Wiring a peripheral");
    for (QPushButton* button : dialog->lessonButtons()) {
        EXPECT_TRUE(button->text().startsWith("⬜ ")) << button->text().toStdString();
    }
    EXPECT_TRUE(dialog->placeholder()->isVisible());
    EXPECT_EQ(dialog->placeholder()->text(), "Pick a lesson from the list to get started.");
    EXPECT_FALSE(dialog->completeBox()->isVisible());
    EXPECT_EQ(stored(*kv), "(none)");  // opening writes nothing
}

TEST_F(LearnDialogTest, TickingAndClearingStoreExactlyTheRecordAndSurviveARestart) {
    openWindow();
    auto* dialog = open<LearnDialog>("Learn", DialogId::Learn);
    ASSERT_NE(dialog, nullptr);
    // By keyboard: the first lesson button takes focus and Space shows it.
    dialog->lessonButtons()[0]->setFocus();
    QTest::keyClick(dialog->lessonButtons()[0], Qt::Key_Space);
    EXPECT_FALSE(dialog->placeholder()->isVisible());
    EXPECT_EQ(dialog->lessonTitle()->text(), "Light an LED");
    EXPECT_TRUE(dialog->hintLabel()->text().startsWith("💡 Every LED needs a resistor"));
    EXPECT_TRUE(dialog->lessonButtons()[0]->property("shown").toBool());
    EXPECT_FALSE(dialog->completeBox()->isChecked());

    tick(dialog->completeBox());
    // The raw text is compared, so a change in spacing or field name fails here even if the dialog
    // could still read it.
    EXPECT_EQ(stored(*kv), R"({"completedLessons":["basics:light-an-led"]})");
    EXPECT_EQ(dialog->countText(), "1 / 12 lessons complete");
    EXPECT_EQ(dialog->lessonButtons()[0]->text(), "✅ Light an LED");
    screenshot("dialog-learn");

    tick(dialog->completeBox());
    // Clearing the last mark leaves a record with an empty list; the key is not removed.
    EXPECT_EQ(stored(*kv), R"({"completedLessons":[]})");
    EXPECT_EQ(dialog->countText(), "0 / 12 lessons complete");

    // Two marks in order, then a restart reads them back.
    QTest::mouseClick(dialog->lessonButtons()[6], Qt::LeftButton);
    // With three lessons a level, index 6 is the first lesson of the third level.
    EXPECT_EQ(dialog->lessonTitle()->text(), "Diodes only conduct one way");
    tick(dialog->completeBox());
    QTest::mouseClick(dialog->lessonButtons()[0], Qt::LeftButton);
    tick(dialog->completeBox());
    // The record keeps the order of ticking: lesson 6 was ticked before lesson 0 and stays in
    // front.
    EXPECT_EQ(
        stored(*kv),
        R"({"completedLessons":["semiconductors-sensors:diode-polarity","basics:light-an-led"]})");
    // This destroys the window with its dialog and replaces the store, so the old dialog pointer
    // must not be used until open() sets it again.
    restart();
    dialog = open<LearnDialog>("Learn", DialogId::Learn);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->countText(), "2 / 12 lessons complete");
    EXPECT_EQ(dialog->lessonButtons()[6]->text(), "✅ Diodes only conduct one way");
    EXPECT_TRUE(dialog->placeholder()->isVisible());  // each opening starts with none chosen
}

TEST_F(LearnDialogTest, StoredRecordsAreReadLeniently) {
    struct Case {
        const char* stored;
        const char* count;
        bool firstComplete;
    };
    // The count is the number of strings in the list, whatever they say: a doubled key counts 2
    // and an unknown one counts 1, while 7 and null are skipped, which leaves 2 of 4 entries. Text
    // that does not parse, a list that is not an array, or a record that is not an object counts
    // as 0.
    const Case cases[] = {
        {R"({"completedLessons":["basics:light-an-led","basics:light-an-led"]})", "2", true},
        {R"({"completedLessons":["no-such:lesson"]})", "1", false},
        {R"({"completedLessons":["basics:ohms-law",7,null,"basics:light-an-led"]})", "2", true},
        {"not json at all", "0", false},
        {R"({"completedLessons":"basics:light-an-led"})", "0", false},
        {R"(["basics:light-an-led"])", "0", false},
    };
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written behind the dialog's back while it is closed; the next opening has to read it.
        ASSERT_TRUE(kv->set(COURSE_PROGRESS_KEY, c.stored).ok());
        auto* dialog = open<LearnDialog>("Learn", DialogId::Learn);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->countText(), QString::fromLatin1(c.count) + " / 12 lessons complete");
        EXPECT_EQ(dialog->lessonButtons()[0]->text().startsWith("✅"), c.firstComplete);
        close(DialogId::Learn);
    }

    // Clearing a doubled key removes both; a damaged record is replaced by a sound one.
    ASSERT_TRUE(kv->set(COURSE_PROGRESS_KEY,
                        R"({"completedLessons":["basics:light-an-led","x","basics:light-an-led"]})")
                    .ok());
    auto* dialog = open<LearnDialog>("Learn", DialogId::Learn);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->lessonButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(dialog->completeBox()->isChecked());
    tick(dialog->completeBox());
    // Both copies go in one click, and "x", which belongs to no lesson, is kept.
    EXPECT_EQ(stored(*kv), R"({"completedLessons":["x"]})");
    close(DialogId::Learn);

    // The damaged text reads as no progress, so the tick writes a whole new record holding just
    // the lesson at index 1.
    ASSERT_TRUE(kv->set(COURSE_PROGRESS_KEY, "{broken").ok());
    dialog = open<LearnDialog>("Learn", DialogId::Learn);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->lessonButtons()[1], Qt::LeftButton);
    tick(dialog->completeBox());
    EXPECT_EQ(stored(*kv), R"({"completedLessons":["basics:ohms-law"]})");
}

TEST(LearnDialogWriteTest, ARefusedWriteIsSaidBesideTheTickBox) {
    // Declared before the dialog and so destroyed after it, because the dialog works on this
    // store.
    RefusableKeyValueStore kv;
    LearnDialog dialog(kv);
    dialog.resize(600, 460);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.showLesson(0, 0);
    // Refusal starts once the lesson is shown, so the write caused by the tick is what fails.
    kv.refuse = true;
    tick(dialog.completeBox());
    EXPECT_TRUE(dialog.errorLabel()->isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(),
              "Your progress could not be saved: database or disk is full");
    kv.refuse = false;
    tick(dialog.completeBox());
    EXPECT_FALSE(dialog.errorLabel()->isVisible());
    // The refused tick stayed in the box, so this second click clears it and stores an empty list.
    // Had the box sprung back, the lesson's key would be stored here.
    EXPECT_EQ(kv.value(COURSE_PROGRESS_KEY), R"({"completedLessons":[]})");
}

}  // namespace
}  // namespace voltaro::testing
