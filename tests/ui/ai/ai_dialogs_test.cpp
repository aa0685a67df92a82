// Each AI dialog end to end: real widgets and events, the window's own client, and a local
// backend on 127.0.0.1.
#include <cstdlib>
#include <limits>
#include <optional>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "ai/ai_store.h"
#include "ai_fixture.h"
#include "analysis/circuit_summary.h"
#include "ui/ai/ai_services.h"
#include "ui/ai/ai_widgets.h"
#include "ui/ai/challenge_dialog.h"
#include "ui/ai/chat_dialog.h"
#include "ui/ai/explain_block.h"
#include "ui/ai/narration_dialog.h"
#include "ui/ai/photo_dialog.h"
#include "ui/ai/review_block.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/editor/serial_monitor.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/sketch_block.h"
#include "ui/shell/readable_color.h"

namespace voltaro::testing {
namespace {

using nlohmann::json;

// Follows one conversation through an answer, a reopened dialog, a refused request and Clear. The
// bubble count tells the stages apart: 2, still 2, 3, then 0.
TEST_F(AiDialogTest, ChatRoundTripFailureAndClear) {
    openWindow();
    // Gives the context sent along something to name: the check further down looks for "Battery
    // 1".
    store->addComponent("battery", 200, 200);
    backend.answer("/api/ai/chat", CannedReply::json(200, R"({"reply":"Add a resistor."})"));
    auto* chat = open<ChatDialog>("AI Assistant", DialogId::Assistant);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(frame(DialogId::Assistant)->title(), "Voltaro Assistant");
    EXPECT_EQ(frame(DialogId::Assistant)->box()->size(), QSize(448, 512));
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    // These three spaces stay in the field, so the question typed next has blanks on both sides.
    // The message recorded by the backend must have lost them.
    QTest::keyClicks(chat->input(), "   ");
    EXPECT_FALSE(chat->sendButton()->isEnabled());

    QTest::keyClicks(chat->input(), "Why is it dark?  ");
    QTest::keyClick(chat->input(), Qt::Key_Return);
    // This and the next two checks must directly follow the key press. The reply can only be
    // handled once waitFor runs the event loop, so here the request is still pending.
    EXPECT_TRUE(chat->input()->text().isEmpty());
    EXPECT_TRUE(chat->thinkingShown());
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    ASSERT_TRUE(waitFor([&]() { return chat->bubbles().size() == 2; }));
    EXPECT_FALSE(chat->thinkingShown());
    EXPECT_EQ(chat->bubbles()[0]->objectName(), "userBubble");
    EXPECT_EQ(chat->bubbles()[1]->text(), "Add a resistor.");
    // Compares the whole list, so it also proves that the first request carries one message and no
    // extra entries.
    EXPECT_EQ(body(0)["messages"], json::parse(R"([{"role":"user","content":"Why is it dark?"}])"));
    EXPECT_EQ(body(0)["circuitSummary"], summarizeCircuit(store->getCircuit()));
    // Beside the summary, the live state by readable names.
    EXPECT_NE(body(0).value("circuitContext", "").find("- Battery 1 (id "), std::string::npos)
        << body(0).dump();
    // Bubbles stay within 85 % of the box.
    EXPECT_LE(chat->bubbles()[0]->width(), chat->conversation()->viewport()->width() * 0.85 + 1);

    // Closing and reopening shows the same conversation.
    close(DialogId::Assistant);
    // The dialog is opened anew, so the pointer from before the close must not be used any
    // further.
    chat = open<ChatDialog>("AI Assistant", DialogId::Assistant);
    ASSERT_EQ(chat->bubbles().size(), 2u);

    // A 429 has a message of its own, unlike the general failure text that a 500 gets in the other
    // tests.
    backend.answer("/api/ai/chat", CannedReply::json(429, R"({"error":"rate_limited"})"));
    QTest::keyClicks(chat->input(), "And now?");
    QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&]() { return chat->errorLine()->isVisible(); }));
    EXPECT_EQ(chat->errorLine()->text(),
              "You've sent a lot of requests -- wait a moment and try again.");
    // Two bubbles from the first exchange plus the new question; the failure itself adds no
    // bubble.
    EXPECT_EQ(chat->bubbles().size(), 3u);  // the question stays
    screenshot("dialog-assistant");

    QPushButton* clear = frame(DialogId::Assistant)->findChild<QPushButton*>("chatClear");
    ASSERT_NE(clear, nullptr);
    // Clear has to remove the error line too, not just the bubbles.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(chat->bubbles().empty());
    EXPECT_FALSE(chat->errorLine()->isVisible());
}

// A single resistor without a source is enough to give the diagnostics something to report. The
// test then follows the explanation from the request to a reopened dialog.
TEST_F(AiDialogTest, ExplainWithAiUnderTheDiagnostics) {
    openWindow();
    store->addComponent("resistor", 200, 200);
    backend.answer(
        "/api/ai/diagnose",
        CannedReply::json(200, R"({"explanation":"Nothing powers it.\n  Add a battery."})"));
    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    ASSERT_NE(dialog, nullptr);
    auto* block = dialog->findChild<ExplainBlock*>();
    ASSERT_NE(block, nullptr);
    QTest::mouseClick(block->button(), Qt::LeftButton);
    // Checked before the event loop runs again, while the request is pending. The disabled button
    // keeps a second click from sending another one.
    EXPECT_EQ(block->button()->text(), "Asking the AI assistant\u2026");
    EXPECT_FALSE(block->button()->isEnabled());
    ASSERT_TRUE(waitFor([&]() { return block->explanation()->isVisible(); }));
    // The line break and the two leading spaces of the answer must survive into the label.
    EXPECT_EQ(block->explanation()->text(), "Nothing powers it.\n  Add a battery.");
    EXPECT_TRUE(block->button()->isEnabled());
    // The expected list is built from what the dialog itself shows, so rewording a finding does
    // not break the test. Only severity and message are sent; the size check below keeps an empty
    // list from passing.
    json findings = json::array();
    for (const Finding& f : dialog->findings()) {
        findings.push_back({{"severity", f.severity}, {"message", f.message}});
    }
    EXPECT_EQ(body(0)["findings"], findings);
    EXPECT_EQ(findings.size(), 2u);

    // The explanation outlasts the dialog and stays while the circuit changes.
    close(DialogId::Diagnostics);
    // Changes the circuit while the dialog is closed. The old text must still be there afterwards,
    // although the findings it explains may differ by then.
    store->addComponent("battery", 400, 200);
    dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    block = dialog->findChild<ExplainBlock*>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->explanation()->text(), "Nothing powers it.\n  Add a battery.");
    screenshot("dialog-diagnostics-explained");
}

// Covers how an answer is shown and copied, then how a pending request is given up.
TEST_F(AiDialogTest, ChatAnswersRenderMarkdownCopyAndStop) {
    openWindow();
    // Mixes a heading, bold text, inline code, a list and a fenced block. Its line breaks would be
    // invalid inside a JSON string, so the reply is built with dump(), which escapes them.
    const std::string answer =
        "## Why it is dark\n\nThe LED is **reversed**: its terminal 0 faces the battery's "
        "`-`.\n\n- Flip the LED\n- Keep the `220 ohm` resistor\n\n```\ndigitalWrite(D13, "
        "HIGH);\n```\n";
    backend.answer("/api/ai/chat", CannedReply::json(200, json{{"reply", answer}}.dump()));
    auto* chat = open<ChatDialog>("AI Assistant", DialogId::Assistant);
    ASSERT_NE(chat, nullptr);
    QTest::keyClicks(chat->input(), "Why is it dark?");
    QTest::keyClick(chat->input(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&]() { return chat->bubbles().size() == 2; }));
    QLabel* reply = chat->bubbles()[1];
    // Only the answer is rendered as markdown. The user's own words stay plain, so a typed "*" is
    // shown as it is.
    EXPECT_EQ(reply->textFormat(), Qt::MarkdownText);
    EXPECT_EQ(chat->bubbles()[0]->textFormat(), Qt::PlainText);
    // QLabel::text() returns the source and not the rendered form, so it can be compared with the
    // answer directly.
    EXPECT_EQ(reply->text().toStdString(), answer);
    // Two bubbles but one button: the question has none.
    ASSERT_EQ(chat->copyButtons().size(), 1u);
    QTest::mouseClick(chat->copyButtons()[0], Qt::LeftButton);
    // The clipboard gets the markdown source, with its marks and the final line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), answer);
    EXPECT_FALSE(chat->stopButton()->isVisible());
    for (const std::string& theme : {std::string("light"), std::string("dark")}) {
        applyTheme(theme);
        screenshot("dialog-assistant-markdown");
    }

    // A request that hangs is abandoned with Stop; Send works again at once.
    CannedReply hang;
    // The server keeps the connection open and never replies, so the request cannot finish before
    // Stop is clicked.
    hang.hang = true;
    backend.answer("/api/ai/chat", hang);
    QTest::keyClicks(chat->input(), "And now?");
    QTest::keyClick(chat->input(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&]() { return chat->stopButton()->isVisible(); }));
    EXPECT_TRUE(chat->thinkingShown());
    // The checks after this click do not wait, so Stop must take effect within the click itself.
    QTest::mouseClick(chat->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(chat->thinkingShown());
    EXPECT_FALSE(chat->stopButton()->isVisible());
    // An empty field disables Send as well, so a character is needed to show that the abandoned
    // request no longer blocks it.
    QTest::keyClicks(chat->input(), "x");
    EXPECT_TRUE(chat->sendButton()->isEnabled());
    // Two from the first exchange plus the stopped question, which stays without an answer.
    EXPECT_EQ(chat->bubbles().size(), 3u);
}

// The explanation is fetched once, then the open dialog is switched through the themes. This
// covers a change of theme under a visible answer, not just a dialog opened in that theme.
TEST_F(AiDialogTest, AnswersReadOnTheirWhiteBoxesInEveryTheme) {
    openWindow();
    backend.answer("/api/ai/diagnose", CannedReply::json(200, R"({"explanation":"All good."})"));
    auto* dialog = open<DiagnosticsDialog>("Diagnostics", DialogId::Diagnostics);
    auto* block = dialog->findChild<ExplainBlock*>();
    ASSERT_NE(block, nullptr);
    QTest::mouseClick(block->button(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&]() { return block->explanation()->isVisible(); }));
    for (const std::string& theme : THEMES) {
        applyTheme(theme);
        QApplication::processEvents();
        // Makes sure the style has been applied to the label before its palette is read.
        block->explanation()->ensurePolished();
        const QColor text = block->explanation()->palette().color(QPalette::WindowText);
        // Measured against plain white in each theme because the answer box does not follow the
        // theme. A light text colour taken from a dark theme would fail here.
        EXPECT_GE(contrastRatio(text, Qt::white), MIN_READABLE_CONTRAST) << theme;
        screenshot("dialog-diagnostics-explained");
    }
}

// A review started on one board is still running when another is selected. The test checks that
// the pending state and the result show up there, while the request holds the code of the board it
// was started from.
TEST_F(AiDialogTest, AReviewIsShownUnderWhicheverBoardIsSelected) {
    openWindow();
    const std::string first = store->addComponent("esp32", 200, 200);
    const std::string second = store->addComponent("esp32", 600, 200);
    // Gives the second board code of its own, so the recorded requests show which board was
    // reviewed.
    store->setProperty(second, "code", "void loop() {}\n");
    backend.answer("/api/ai/review-code", CannedReply::json(200, R"({"review":"Looks fine."})"));
    // Has to be called again after each selection, since the section is rebuilt and an old
    // ReviewBlock pointer goes with it. It uses EXPECT and returns null because ASSERT cannot be
    // used in a function that returns a value.
    auto reviewBlock = [this]() {
        QApplication::processEvents();  // the previous board's section goes at the next turn
        SketchBlock* section = window->inspector()->sketchBlock();
        EXPECT_NE(section, nullptr);
        return section ? section->findChild<ReviewBlock*>() : nullptr;
    };

    store->selectComponent(first);
    ReviewBlock* block = reviewBlock();
    ASSERT_NE(block, nullptr);
    // Between the board's error box and the serial monitor.
    SketchBlock* section = window->inspector()->sketchBlock();
    // Both positions are mapped to the section, as widgets with different parents have no common
    // origin. A larger y is further down.
    EXPECT_GT(block->mapTo(section, QPoint(0, 0)).y(),
              section->errorBox()->mapTo(section, QPoint(0, 0)).y());
    EXPECT_LT(block->mapTo(section, QPoint(0, 0)).y(),
              section->serialMonitor()->mapTo(section, QPoint(0, 0)).y());
    QTest::mouseClick(block->button(), Qt::LeftButton);
    EXPECT_EQ(block->button()->text(), "Reviewing\u2026");

    // Selected without running the event loop after the click, and the check on the button then
    // finds the new block busy with the first board's request.
    store->selectComponent(second);
    block = reviewBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->button()->isEnabled());
    ASSERT_TRUE(waitFor([&]() { return block->review()->isVisible(); }));
    EXPECT_EQ(block->review()->text(), "Looks fine.");
    // Component 0 is the first board. Its code was sent even though the second is selected when
    // the review arrives.
    EXPECT_EQ(body(0)["code"], store->state().components->at(0).properties["code"]);
    EXPECT_LE(block->reviewArea()->height(), ReviewBlock::MAX_REVIEW_HEIGHT);
    screenshot("inspector-review");

    // A server error whose body is not JSON, so no message can be read from it and the general
    // text is shown.
    backend.answer("/api/ai/review-code", CannedReply::json(500, "<html></html>"));
    QTest::mouseClick(block->button(), Qt::LeftButton);
    // The click disables the button, so its return marks the end of the request whether it
    // succeeded or failed.
    ASSERT_TRUE(waitFor([&]() { return block->button()->isEnabled(); }));
    // The second request was started with the second board selected, so this time that board's
    // code is sent.
    EXPECT_EQ(body(1)["code"], "void loop() {}\n");
    EXPECT_TRUE(block->errorLine()->isVisible());
    EXPECT_EQ(block->errorLine()->text(), "Something went wrong talking to the AI assistant.");
    // The failure hides the earlier review, so old text does not stand beside the error.
    EXPECT_FALSE(block->reviewArea()->isVisible());
}

// Generates a challenge, verifies it on a circuit that can pass only one of its two checks, then
// lets a second generation fail.
TEST_F(AiDialogTest, AChallengeIsGeneratedThenVerifiedAgainstTheCircuit) {
    openWindow();
    buildLoop("pushbutton");
    // The first check closes the one button of the loop and expects more than 0.005 A through the
    // LED. The second needs a pushbutton 2 that is not there, and its list of expectations is
    // empty.
    backend.answer("/api/ai/generate-challenge", CannedReply::json(200, R"({"challenge":{
      "title":"Button light","goal":"Light the LED only while the button is held",
      "checks":[{"description":"Pressed: LED on",
                 "switchSettings":[{"ref":{"type":"pushbutton","occurrence":1},"closed":true}],
                 "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                                  "comparator":">","thresholdAbs":0.005,"description":"LED current"}]},
                {"description":"Two buttons",
                 "switchSettings":[{"ref":{"type":"pushbutton","occurrence":2},"closed":true}],
                 "expectations":[]}]}})"));
    auto* dialog = open<ChallengeDialog>("Challenge", DialogId::Challenge);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->generateButton()->isEnabled());
    EXPECT_FALSE(dialog->challengeBox()->isVisible());
    // The spaces around the goal must not reach the backend; the recorded request is compared with
    // the trimmed text.
    QTest::keyClicks(dialog->goalField(), " a button light ");
    QTest::keyClick(dialog->goalField(), Qt::Key_Return);
    EXPECT_EQ(dialog->generateButton()->text(), "Generating\u2026");
    ASSERT_TRUE(waitFor([&]() { return dialog->challengeBox()->isVisible(); }));
    EXPECT_EQ(body(0)["goal"], "a button light");
    EXPECT_EQ(dialog->findChild<QLabel*>("challengeTitle")->text(), "Button light");
    EXPECT_EQ(dialog->findChild<QLabel*>("challengeChecks")->text(),
              "\u2022 Pressed: LED on\n\u2022 Two buttons");

    settle();
    QTest::mouseClick(dialog->verifyButton(), Qt::LeftButton);
    // One failed check is enough for this verdict: the first passes, the second cannot.
    EXPECT_EQ(dialog->verdict()->text(), "\u274c Not quite yet");
    const auto boxes = dialog->checkBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    QStringList first;
    for (QLabel* label : boxes[0]->findChildren<QLabel*>()) first << label->text();
    // The circuit is solved with the button held down: 0.01362 A is shown as 13.62 mA and beats
    // the threshold of 0.005 A, shown as 5 mA.
    EXPECT_EQ(first, QStringList({"\u2713 Pressed: LED on",
                                  "LED current: 13.62 mA \u2713 (expected LED 1 current > 5 mA)"}));
    EXPECT_TRUE(boxes[0]->property("passed").toBool());
    // The missing button is reported by a label of its own. With no expectations to list, the box
    // would otherwise not say why the check failed.
    EXPECT_NE(boxes[1]->findChild<QLabel*>("checkMissing"), nullptr);
    // The forced press changed nothing in the circuit.
    EXPECT_EQ(store->state().components->at(1).properties["closed"], false);
    screenshot("dialog-challenge");

    // A failed generation keeps the challenge on screen with the error line.
    backend.answer("/api/ai/generate-challenge", CannedReply::json(500, "oops"));
    QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&]() { return dialog->errorLine()->isVisible(); }));
    EXPECT_EQ(dialog->errorLine()->text(),
              "Could not generate a challenge right now. Please try again.");
    EXPECT_TRUE(dialog->challengeBox()->isVisible());
    // The verdict goes although the challenge stays: it belonged to the earlier verification.
    EXPECT_FALSE(dialog->verdict()->isVisible());
}

// Goes from the file to the placed parts and back with a single undo, with two files refused for
// their size along the way.
TEST_F(AiDialogTest, APhotoIsImportedAndUndoneInOneStep) {
    openWindow();
    store->addComponent("battery", 200, 200);
    const std::size_t before = store->state().components->size();
    // The capacitor is a type the converter does not know, and the second connection ends at it.
    // Import must drop both and keep the resistor, the LED and the wire between them.
    backend.answer("/api/ai/reconstruct-circuit", CannedReply::json(200, R"({
      "components":[{"id":"r","type":"resistor","properties":{"resistance":330}},
                    {"id":"x","type":"capacitor"},{"id":"l","type":"led"}],
      "connections":[{"fromId":"r","fromTerminal":1,"toId":"l","toTerminal":0},
                     {"fromId":"r","fromTerminal":0,"toId":"x","toTerminal":0}],
      "notes":"Hard to see."})"));
    QTemporaryDir files;
    const QString photo = files.filePath("board.png");
    QImage(400, 300, QImage::Format_RGB32).save(photo);
    auto* dialog = open<PhotoDialog>("Import from Photo", DialogId::ImportPhoto);
    ASSERT_NE(dialog, nullptr);
    // Captures the path by reference, so photo has to outlive the clicks on the choose button.
    dialog->setFileChooser([&](QWidget*) { return photo; });

    QTest::mouseClick(dialog->chooseButton(), Qt::LeftButton);
    // The preview comes from the local file, so it is visible while the answer is still pending.
    EXPECT_TRUE(dialog->analysingLine()->isVisible());
    EXPECT_TRUE(dialog->preview()->isVisible());
    // The size is taken independent of the device pixel ratio, so the limit of 192 also holds on a
    // high-density screen.
    EXPECT_LE(dialog->preview()->pixmap().deviceIndependentSize().height(), 192);
    ASSERT_TRUE(waitFor([&]() { return dialog->foundBox()->isVisible(); }));
    EXPECT_FALSE(dialog->analysingLine()->isVisible());
    // Counts what the answer contains, before conversion: the capacitor and its connection are
    // included here and missing after the import.
    EXPECT_EQ(dialog->foundCount()->text(), "Found 3 component(s), 2 connection(s)");
    // rfind with position 0 only tests the start of the string, and returns 0 when it matches.
    // "iVBOR" is how the PNG signature begins in base64, so real file content was sent.
    EXPECT_EQ(body(0)["imageDataUrl"].get<std::string>().rfind("data:image/png;base64,iVBOR", 0),
              0u);

    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // One battery plus the resistor and the LED makes three parts. Of the two connections only the
    // one between known parts becomes a wire.
    EXPECT_EQ(store->state().components->size(), before + 2);
    EXPECT_EQ(store->state().wires->size(), 1u);
    EXPECT_FALSE(dialog->foundBox()->isVisible());
    EXPECT_TRUE(dialog->importedLine()->isVisible());
    EXPECT_TRUE(dialog->conversionNotes()->text().contains("\"capacitor\" isn't a recognized"));
    EXPECT_TRUE(dialog->conversionNotes()->text().contains("AI note: Hard to see."));
    screenshot("dialog-photo-imported");

    // Too large: refused with no request, and what is shown stays.
    const QString big = files.filePath("big.jpg");
    {
        // The inner block closes the file, so all bytes are on disk before the dialog looks at it.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte more than 6,000,000. The content is no image at all, so the message about the
        // size shows that the size is checked before decoding.
        file.write(QByteArray(6'000'001, 'x'));
    }
    dialog->choosePhoto(big);
    EXPECT_EQ(dialog->errorLine()->text(),
              "That image is too large \u2014 try a smaller photo (under 6MB).");
    // Still the one request from the first photo.
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_TRUE(dialog->preview()->isVisible());
    // A device has no size to check first: what is read is bounded all the same.
    dialog->choosePhoto("/dev/zero");
    EXPECT_EQ(dialog->errorLine()->text(),
              "That image is too large \u2014 try a smaller photo (under 6MB).");
    EXPECT_EQ(backend.requests().size(), 1u);

    close(DialogId::ImportPhoto);
    // One undo must remove both parts and the wire together. The battery was added in an earlier
    // step and stays.
    store->undo();
    EXPECT_EQ(store->state().components->size(), before);
    EXPECT_TRUE(store->state().wires->empty());
}

// Walks through the life of a narration: a lit LED as the starting point, one change, one request,
// and silence after the dialog is closed.
TEST_F(AiDialogTest, NarrationSendsOneOffLineAndEndsWithTheDialog) {
    openWindow();
    // A board keeps an LED lit for half a second, then switches it off for good.
    const std::string board = store->addComponent("esp32", 200, 200);
    const std::string resistor = store->addComponent("resistor", 440, 200);
    const std::string led = store->addComponent("led", 560, 200);
    store->setProperty(board, "code",
                       "void setup() { pinMode(D13, OUTPUT); digitalWrite(D13, HIGH); }\n"
                       "void loop() { delay(500); digitalWrite(D13, LOW); delay(100000); }\n");
    store->addWire(pin(board, "D13"), terminal(resistor, 0));
    store->addWire(terminal(resistor, 1), terminal(led, 0));
    store->addWire(terminal(led, 1), pin(board, "GND"));
    // Follows the fixture's clock. Each step must advance both by the same amount, or the
    // simulation time and the time read by the dialog drift apart.
    double now = clock.monotonicMs();
    auto tick = [&]() {
        clock.advance(100);
        now += 100;
        store->tickSimulation(now);
        QApplication::processEvents();
    };
    // 200 ms of simulation, well within the 500 ms for which the sketch keeps the LED on.
    tick();
    tick();
    // More than 1 mA, in either direction, counts as lit. Without this check a dark LED would let
    // the test run on with no change to narrate.
    ASSERT_GT(std::abs(store->state().solveResult->branchCurrents.at(led)), 0.001);
    backend.answer("/api/ai/narrate",
                   CannedReply::json(200, R"({"narration":"The LED just went out."})"));
    auto* dialog = open<NarrationDialog>("Live Narration", DialogId::LiveNarration);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->waitingLine()->isVisible());
    QTest::mouseClick(dialog->tickBox(), Qt::LeftButton);
    ASSERT_TRUE(dialog->tickBox()->isChecked());
    EXPECT_TRUE(dialog->waitingLine()->isVisible());
    // The first tick with narration on. At about 300 ms the LED is still lit, so there is nothing
    // to report yet.
    tick();
    EXPECT_TRUE(backend.requests().empty());  // the lit LED is the baseline

    // Ends at the first tick with the LED dark, so the request is caught while it is pending. The
    // limit on now keeps the loop from running forever should the LED never go out.
    while (std::abs(store->state().solveResult->branchCurrents.at(led)) > 0.001 && now < 2000) {
        tick();
    }
    EXPECT_TRUE(dialog->narratingLine()->isVisible());
    ASSERT_TRUE(waitFor([&]() { return dialog->narration()->isVisible(); }));
    EXPECT_EQ(dialog->narration()->text(), "The LED just went out.");
    // ASSERT, because the next check reads the first request and needs it to exist.
    ASSERT_EQ(backend.requests().size(), 1u);
    // The window names the part as people do, not by its id.
    EXPECT_EQ(body(0)["events"], json::array({"LED 1 turned off."}));
    EXPECT_FALSE(dialog->waitingLine()->isVisible());
    screenshot("dialog-narration");

    // Closing ends narration: later changes send nothing.
    close(DialogId::LiveNarration);
    // Moves the clock and now together, as tick does, so the following ticks continue from the
    // same time.
    clock.advance(5000);
    now += 5000;
    store->deleteComponent(resistor);
    tick();
    tick();
    // A request that must not come cannot be waited for. The event loop runs for 50 ms instead,
    // which gives a stray one time to reach the backend.
    QTest::qWait(50);
    EXPECT_EQ(backend.requests().size(), 1u);
}

// Each expectation says what was measured, in its unit, and what was expected of which part.
TEST(ExpectationLine, MeasuredAndExpectedValuesCarryTheirUnits) {
    // The inputs of one result and the line they must give. An actual without a value stands for a
    // part that could not be measured and is shown as "n/a".
    struct Case {
        std::string type;
        std::optional<double> occurrence;
        std::string metric, comparator;
        double threshold;
        std::optional<double> actual;
        bool passed;
        std::string description;
        QString shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values are scaled to a readable unit: 0.00012 V becomes 120 µV, 0.001 A becomes 1 mA, and
    // 2.25 A stays as it is. In the last row an occurrence of 1.5 names no part, so the number is
    // left out, and a threshold that is not a number reads "n/a".
    const Case cases[] = {
        {"resistor", 2, "voltage", ">=", 2.5, 3.3, true, "Across",
         "Across: 3.3 V \u2713 (expected Resistor 2 voltage \u2265 2.5 V)"},
        {"led", 1, "voltage", "<=", 0.0004, 0.00012, true, "Tiny",
         "Tiny: 120 \u00b5V \u2713 (expected LED 1 voltage \u2264 400 \u00b5V)"},
        {"led", 3, "current", ">", 0.001, std::nullopt, false, "Third LED",
         "Third LED: n/a \u2717 (expected LED 3 current > 1 mA)"},
        {"battery", 1, "current", "<", 1.5, 2.25, false, "Draw",
         "Draw: 2.25 A \u2717 (expected Battery 1 current < 1.5 A)"},
        {"led", 1.5, "current", "==", nan, 0, false, "Odd",
         "Odd: 0 A \u2717 (expected LED current == n/a)"},
    };
    for (const Case& c : cases) {
        ExpectationResult result;
        result.expectation.ref = {c.type, c.occurrence};
        result.expectation.metric = c.metric;
        result.expectation.comparator = c.comparator;
        result.expectation.thresholdAbs = c.threshold;
        result.expectation.description = c.description;
        result.actual = c.actual;
        // The mark follows this flag; expectationLine is not asked to compare the values again.
        result.passed = c.passed;
        EXPECT_EQ(expectationLine(result), c.shown);
    }
}

}  // namespace
}  // namespace voltaro::testing
