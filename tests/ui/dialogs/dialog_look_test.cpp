// How every dialog looks: a screenshot in the light and a dark theme for people to look at,
// readable text in every theme, and nothing cut off at the smallest window size.
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include "dialog_fixture.h"
#include "ui/canvas/canvas_view.h"
#include "ui/dialogs/learn_dialog.h"
#include "ui/shell/readable_color.h"

namespace voltaro::testing {
namespace {

struct DialogCase {
    const char* button;
    DialogId id;
    const char* shot;
};

const DialogCase DIALOG_CASES[] = {
    {"My Projects", DialogId::MyProjects, "dialog-my-projects"},
    {"Settings", DialogId::Settings, "dialog-settings"},
    {"Diagnostics", DialogId::Diagnostics, "dialog-diagnostics"},
    {"Learn", DialogId::Learn, "dialog-learn"},
    {"Time Travel", DialogId::TimeTravel, "dialog-time-travel"},
};

class DialogLookTest : public DialogTest {
  protected:
    // Something to show in every dialog: parts with findings and some history with serial
    // output.
    void fill() {
        store->createProject("A project with a name long enough to be cut short");
        clock.advance(90 * 60'000.0);
        store->addComponent("resistor", 200, 200);
        store->addComponent("led", 360, 200);
        store->selectComponent(std::nullopt);
        history.clear();
        for (int i = 0; i < 5; ++i) {
            history.pushSnapshot(i * 100.0, emptySolveResult(), {}, {},
                                 {{"board", {"boot", "reading " + std::to_string(i)}}});
        }
        history.setScrubIndex(2);
    }

    // Dialogs that open empty get something chosen.
    static void showSomething(QWidget* content) {
        if (auto* learn = qobject_cast<LearnDialog*>(content)) learn->showLesson(2, 0);
    }

    // Text drawn straight on a dark theme's box reads at 3:1 or better against its panel.
    void expectReadable(DialogId id) {
        const QColor panel = themeColors(activeTheme()).panelBg;
        for (QWidget* widget : frame(id)->box()->findChildren<QWidget*>()) {
            if (!widget->isVisible() ||
                !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))) {
                continue;
            }
            bool ownFace = false;
            for (QWidget* up = widget; up && up != frame(id)->box(); up = up->parentWidget()) {
                ownFace = ownFace || up->property("ownFace").toBool();
            }
            // Push buttons have their own white face; text buttons, tick boxes and labels lie
            // on the panel.
            auto* button = qobject_cast<QPushButton*>(widget);
            if (ownFace || (button && !button->property("textButton").toBool())) continue;
            const QColor shown = widget->palette().color(widget->foregroundRole());
            EXPECT_GE(contrastRatio(shown, panel), MIN_READABLE_CONTRAST)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " in " << activeTheme() << ": " << shown.name().toStdString();
        }
    }
};

TEST_F(DialogLookTest, ScreenshotsInLightAndMidnightAndReadableTextInEveryTheme) {
    openWindow();
    fill();
    for (const std::string& theme : THEMES) {
        store->updateSettings({.theme = theme});
        for (const DialogCase& c : DIALOG_CASES) {
            SCOPED_TRACE(std::string(c.button) + " in " + theme);
            QWidget* content = open<QWidget>(c.button, c.id);
            ASSERT_NE(content, nullptr);
            showSomething(content);
            settle();
            // The light theme keeps the Parts' fixed colours exactly.
            if (theme != "light") expectReadable(c.id);
            if (theme == "light" || theme == "midnight") screenshot(QString::fromLatin1(c.shot));
            close(c.id);
        }
    }
}

// Characters the fonts on this machine cannot draw: each shows as an empty box.
QString undrawable(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    QString missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.contains(0u)) missing += run.rawFont().familyName() + QLatin1Char(' ');
    }
    return missing;
}

TEST_F(DialogLookTest, EveryMarkAndTextHasAGlyph) {
    openWindow();
    fill();
    // The marks these dialogs show for errors and finished lessons, which the filled store
    // does not bring up.
    const QString extra = QString::fromUtf8("⛔ ✅ ⬜ 💡 ⚠ ℹ ● ◀ ▶ —");
    EXPECT_EQ(undrawable(extra, QApplication::font()).toStdString(), "") << extra.toStdString();
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(c.button);
        QWidget* content = open<QWidget>(c.button, c.id);
        ASSERT_NE(content, nullptr);
        showSomething(content);
        settle();
        for (QWidget* widget : frame(c.id)->box()->findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
            if (text.isEmpty() || !widget->isVisible()) continue;
            EXPECT_EQ(undrawable(text, widget->font()).toStdString(), "") << text.toStdString();
        }
        close(c.id);
    }
}

TEST_F(DialogLookTest, AtTheSmallestWindowEveryDialogScrollsAndNothingIsCut) {
    openWindow();
    fill();
    window->resize(window->minimumSizeHint().expandedTo(QSize(1, 1)));
    settle();
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(c.button);
        QWidget* content = open<QWidget>(c.button, c.id);
        ASSERT_NE(content, nullptr);
        showSomething(content);
        settle();
        expectNothingCut(c.id);
        screenshot(QString::fromLatin1(c.shot) + "-small");
        close(c.id);
    }
}

TEST_F(DialogLookTest, TabAndShiftTabGoRoundEachDialogAndNeverBehindIt) {
    openWindow();
    fill();
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(c.button);
        ASSERT_NE(open<QWidget>(c.button, c.id), nullptr);
        settle();
        QSet<QWidget*> visited;
        for (int i = 0; i < 40; ++i) {
            const bool back = i >= 20;
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(frame(c.id)->isAncestorOf(focused))
                << "focus went to " << focused->objectName().toStdString();
            visited.insert(focused);
        }
        // The way round reaches "Close" and the dialog's own controls.
        EXPECT_TRUE(visited.contains(frame(c.id)->closeButton()));
        EXPECT_GE(visited.size(), 2);
        close(c.id);
    }
}

}  // namespace
}  // namespace voltaro::testing

namespace voltaro::testing {
namespace {

// Opened and closed from the keyboard, a dialog gives focus back to its opener, and Tab goes
// on from there.
TEST_F(DialogLookTest, ClosingFromTheKeyboardReturnsFocusToTheOpener) {
    openWindow();
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(c.button);
        QPushButton* opener = window->toolbarButton(QString::fromUtf8(c.button));
        ASSERT_NE(opener, nullptr);
        opener->setFocus(Qt::TabFocusReason);
        QTest::keyClick(opener, Qt::Key_Space);
        settle();
        ASSERT_EQ(window->openDialog(), c.id);
        QPushButton* closeButton = frame(c.id)->closeButton();
        for (int i = 0; i < 40 && QApplication::focusWidget() != closeButton; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), closeButton);
        QTest::keyClick(closeButton, Qt::Key_Space);
        settle();
        EXPECT_EQ(window->openDialog(), std::nullopt);
        EXPECT_EQ(QApplication::focusWidget(), opener);
        QTest::keyClick(opener, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), opener);
        EXPECT_NE(QApplication::focusWidget(), nullptr);
    }
}

}  // namespace
}  // namespace voltaro::testing
