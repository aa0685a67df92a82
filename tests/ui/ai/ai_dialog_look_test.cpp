// How the AI dialogs look, filled with answers from a local backend: a screenshot of each in
// every theme, at 1280 x 800 and at the smallest window, and every text readable against what
// it is actually drawn on (its own face or the panel).

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "ai_fixture.h"
#include "ui/ai/ai_widgets.h"
#include "ui/ai/challenge_dialog.h"
#include "ui/ai/chat_dialog.h"
#include "ui/ai/explain_block.h"
#include "ui/ai/narration_dialog.h"
#include "ui/ai/photo_dialog.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/shell/readable_color.h"

namespace voltaro::testing {
namespace {

// The second check asks for pushbutton 2, while the circuit from buildLoop("pushbutton") has only
// one. Verify therefore draws both kinds of result box: one with measured values and one that
// reports a missing part.
const char* const CHALLENGE = R"({"challenge":{
  "title":"Button light","goal":"Light the LED only while the button is held",
  "checks":[{"description":"Pressed: LED on",
             "switchSettings":[{"ref":{"type":"pushbutton","occurrence":1},"closed":true}],
             "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                              "comparator":">","thresholdAbs":0.005,"description":"LED current"}]},
            {"description":"Released: LED off",
             "switchSettings":[{"ref":{"type":"pushbutton","occurrence":2},"closed":false}],
             "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"voltage",
                              "comparator":"<=","thresholdAbs":0.2,"description":"LED voltage"}]}]}})";

// Each fill function brings an open dialog into the state worth looking at, and lookAtEveryDialog
// runs them all per theme. The store and the backend live as long as the test, so a fill must cope
// with what an earlier theme left behind.
class AiDialogLookTest : public AiDialogTest {
  protected:
    // One row per picture, not per dialog: a dialog with two outcomes has two rows with the same
    // button and id.
    struct Case {
        const char* button;
        DialogId id;
        const char* shot;
        // A pointer to a member function, called on the running test with this->*. The fills
        // return void because gtest's ASSERT macros need that.
        void (AiDialogLookTest::*fill)(QWidget* content);
    };

    // The base SetUp has to come first, then the window, since buildLoop works on the circuit. The
    // picture is written to disk because the photo dialog is given a path, not an image.
    void SetUp() override {
        AiDialogTest::SetUp();
        openWindow();
        ids = buildLoop("pushbutton");
        ASSERT_TRUE(photos.isValid());
        photo = photos.filePath("board.png");
        QImage(400, 300, QImage::Format_RGB32).save(photo);
    }

    // Leaves three bubbles and an error line: a question, its markdown answer, and a second
    // question that the backend refuses with 429.
    void fillChat(QWidget* content) {
        auto* chat = qobject_cast<ChatDialog*>(content);
        ASSERT_NE(chat, nullptr);
        // From the second theme on, the bubbles of the first are still there, so nothing is sent
        // again and the same conversation is drawn in new colours.
        if (!chat->bubbles().empty()) return;  // the conversation outlives the dialog
        backend.answer(
            "/api/ai/chat",
            CannedReply::json(
                200,
                R"({"reply":"Add a **220 Ω** resistor in series.\n\n- it limits the current\n- `LED 1` then lights"})"));
        QTest::keyClicks(chat->input(), "Why is the LED so bright?");
        QTest::keyClick(chat->input(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&]() { return chat->bubbles().size() == 2; }));
        // Replaces the reply for the same path. This is done only after the second bubble has
        // arrived, otherwise the first question could get the 429.
        backend.answer("/api/ai/chat", CannedReply::json(429, R"({"error":"rate_limited"})"));
        QTest::keyClicks(chat->input(), "And the motor?");
        QTest::keyClick(chat->input(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&]() { return chat->errorLine()->isVisible(); }));
    }
    void fillChallenge(QWidget* content) {
        auto* dialog = qobject_cast<ChallengeDialog*>(content);
        ASSERT_NE(dialog, nullptr);
        backend.answer("/api/ai/generate-challenge", CannedReply::json(200, CHALLENGE));
        QTest::keyClicks(dialog->goalField(), "a button light");
        QTest::keyClick(dialog->goalField(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&]() { return dialog->challengeBox()->isVisible(); }));
        settle();
        QTest::mouseClick(dialog->verifyButton(), Qt::LeftButton);
        // No waitFor is needed: the checks are worked out locally during the click, without asking
        // the backend.
        ASSERT_EQ(dialog->checkBoxes().size(), 2u);
    }
    // Shared by both photo outcomes. The answer decides which box appears, so the wait accepts
    // either one.
    void fillPhoto(QWidget* content, const char* answer) {
        auto* dialog = qobject_cast<PhotoDialog*>(content);
        ASSERT_NE(dialog, nullptr);
        backend.answer("/api/ai/reconstruct-circuit", CannedReply::json(200, answer));
        // Stands in for the file picker, which would otherwise wait for a person.
        dialog->setFileChooser([this](QWidget*) { return photo; });
        QTest::mouseClick(dialog->chooseButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor(
            [&]() { return dialog->foundBox()->isVisible() || dialog->noneBox()->isVisible(); }));
    }
    void fillPhotoFound(QWidget* content) {
        fillPhoto(content, R"({"components":[{"id":"r","type":"resistor"},{"id":"l","type":"led"}],
          "connections":[{"fromId":"r","fromTerminal":1,"toId":"l","toTerminal":0}],
          "notes":"The wire behind the LED is hard to see."})");
    }
    void fillPhotoNone(QWidget* content) {
        fillPhoto(content,
                  R"({"components":[],"connections":[],"notes":"The photo is too dark."})");
    }
    // A narration needs a change between two ticks, so this flips the button of the loop and lets
    // the simulation notice it.
    void fillNarration(QWidget* content) {
        auto* dialog = qobject_cast<NarrationDialog*>(content);
        ASSERT_NE(dialog, nullptr);
        backend.answer(
            "/api/ai/narrate",
            CannedReply::json(200, R"({"narration":"LED 1 lit up as the button closed."})"));
        // The store keeps the button's position from one theme to the next, so the new value is
        // derived from the current one. A fixed "true" would change nothing the second time: the
        // first theme closes the button, the next opens it.
        const bool closed = store->state().components->at(1).properties["closed"] == true;
        // The first tick solves the circuit with the old position before narration is switched on.
        // The one after setProperty brings the change that leads to the request.
        tickAt(100);
        QTest::mouseClick(dialog->tickBox(), Qt::LeftButton);
        store->setProperty(ids[1], "closed", !closed);
        tickAt(100);
        ASSERT_TRUE(waitFor([&]() { return dialog->narration()->isVisible(); }));
    }
    void fillExplanation(QWidget* content) {
        auto* block = content->findChild<ExplainBlock*>();
        ASSERT_NE(block, nullptr);
        backend.answer(
            "/api/ai/diagnose",
            CannedReply::json(
                200, R"({"explanation":"LED 1 has no resistor of its own:\n  add 220 Ω."})"));
        QTest::mouseClick(block->button(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&]() { return block->explanation()->isVisible(); }));
    }

    // Takes a step, not a point in time: two calls with 100 move the clock by 200 ms. The store is
    // given the absolute reading after the step, and processEvents lets queued updates reach the
    // widgets.
    void tickAt(double dtMs) {
        clock.advance(dtMs);
        store->tickSimulation(clock.monotonicMs());
        QApplication::processEvents();
    }

    // Every enabled text in the box reads at 4.5:1 against the colour most of its own area
    // shows on screen: its face where it has one, otherwise the box or panel behind it.
    void expectReadableWhereDrawn(DialogId id) {
        // The whole window is grabbed, so a widget's rectangle mapped to the window can index the
        // pixels directly. That holds at a device pixel ratio of 1.
        const QImage shown = window->grab().toImage();
        for (QWidget* widget : frame(id)->box()->findChildren<QWidget*>()) {
            QString text;
            // Only labels and buttons set the text. Other widgets, line edits among them, keep it
            // empty and are skipped below.
            if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
            if (text.trimmed().isEmpty() || !widget->isVisible() || !widget->isEnabled()) continue;
            // What is left of it inside the scroll areas around it.
            const QRect visible = widget->visibleRegion().boundingRect().translated(
                widget->mapTo(window.get(), QPoint(0, 0)));
            if (visible.height() < 8) continue;  // scrolled out of view
            // Counts how often each colour occurs in the visible part. Letters cover less area
            // than their background, and their smoothed edges spread over many shades, so the most
            // frequent colour is the background. With 1500 of 2000 pixels in the face colour, the
            // face wins.
            QHash<QRgb, int> counts;
            for (int y = visible.top(); y <= visible.bottom(); ++y)
                for (int x = visible.left(); x <= visible.right(); ++x) ++counts[shown.pixel(x, y)];
            QRgb background = 0;
            int most = 0;
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            }
            // The text colour comes from the palette, not from the picture, where smoothing blends
            // thin strokes with the background.
            const QColor ink = widget->palette().color(widget->foregroundRole());
            // EXPECT rather than ASSERT, so one run lists all unreadable texts, each with its
            // class, name, first 30 characters and both colours.
            EXPECT_GE(contrastRatio(ink, QColor(background)), MIN_TEXT_CONTRAST)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " \"" << text.left(30).toStdString() << "\": " << ink.name().toStdString()
                << " on " << QColor(background).name().toStdString();
        }
    }

    // The flag only adds "-small" to the picture names. The caller must have resized the window
    // already.
    void lookAtEveryDialog(bool small) {
        const Case cases[] = {
            {"AI Assistant", DialogId::Assistant, "ai-assistant", &AiDialogLookTest::fillChat},
            {"Challenge", DialogId::Challenge, "ai-challenge", &AiDialogLookTest::fillChallenge},
            {"Import from Photo", DialogId::ImportPhoto, "ai-photo-found",
             &AiDialogLookTest::fillPhotoFound},
            {"Import from Photo", DialogId::ImportPhoto, "ai-photo-none",
             &AiDialogLookTest::fillPhotoNone},
            {"Live Narration", DialogId::LiveNarration, "ai-narration",
             &AiDialogLookTest::fillNarration},
            {"Diagnostics", DialogId::Diagnostics, "ai-diagnostics-explained",
             &AiDialogLookTest::fillExplanation},
        };
        for (const std::string& theme : THEMES) {
            store->updateSettings({.theme = theme});
            for (const Case& c : cases) {
                // Adds the picture and theme to any failure inside the fill and the contrast
                // check, which do not know them.
                SCOPED_TRACE(std::string(c.shot) + " in " + theme);
                QWidget* content = open<QWidget>(c.button, c.id);
                ASSERT_NE(content, nullptr);
                (this->*c.fill)(content);
                settle();
                expectReadableWhereDrawn(c.id);
                screenshot(QString::fromLatin1(c.shot) + (small ? "-small" : ""));
                // The next row may open the same dialog again and needs a fresh start, as the two
                // photo rows do.
                close(c.id);
            }
        }
    }

    // In the order buildLoop placed the parts. Index 1 is the button, and fillNarration relies on
    // it matching components->at(1).
    std::vector<std::string> ids;
    // Deletes the directory and the picture when the test object goes.
    QTemporaryDir photos;
    QString photo;
};

TEST_F(AiDialogLookTest, EveryTextReadsOnWhatItIsDrawnOnInEveryTheme) {
    lookAtEveryDialog(false);
}

TEST_F(AiDialogLookTest, AtTheSmallestWindowToo) {
    // A size hint can be invalid, with -1 for width and height; expandedTo keeps both at 1 or
    // more.
    window->resize(window->minimumSizeHint().expandedTo(QSize(1, 1)));
    settle();
    lookAtEveryDialog(true);
}

}  // namespace
}  // namespace voltaro::testing
