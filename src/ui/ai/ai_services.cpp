/*
 * Connects the assistant's client and store to the window's dialogs and inspector. Dialog frames
 * receive factories that build their content on request, while the diagnostics and inspector
 * blocks are added in response to signals. The widgets are handed the same AiServices and circuit
 * store, so both must outlive the frames and the inspector.
 */
#include "ui/ai/ai_services.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "model/parts/properties.h"
#include "ui/ai/challenge_dialog.h"
#include "ui/ai/chat_dialog.h"
#include "ui/ai/explain_block.h"
#include "ui/ai/narration_dialog.h"
#include "ui/ai/photo_dialog.h"
#include "ui/ai/review_block.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/inspector/sketch_block.h"
#include "ui/shell/dialog_frame.h"
#include "ui/shell/dialog_table.h"

namespace voltaro {

// Members initialise in the order the header declares them, so transport must stay ahead of
// client, and client ahead of store.
AiServices::AiServices(const std::string& baseUrl)
    : transport(baseUrl), client(transport, baseUrl), store(client) {}

void installAiDialogs(AiServices& ai, CircuitStore& circuit, const Clock& clock,
                      const std::function<DialogFrame*(DialogId)>& frameOf) {
    DialogFrame* chat = frameOf(DialogId::Assistant);
    chat->setContentFactory(
        [&ai, &circuit](DialogFrame&) { return new ChatDialog(ai.store, circuit); });
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("chatClear"));
    // No context object is given, so this connection lasts as long as the button and ai must live
    // at least that long.
    QObject::connect(clear, &QPushButton::clicked, [&ai]() { ai.store.clearChat(); });
    chat->addHeaderButton(clear);

    frameOf(DialogId::Challenge)->setContentFactory([&ai, &circuit](DialogFrame&) {
        return new ChallengeDialog(ai.client, circuit);
    });
    frameOf(DialogId::ImportPhoto)->setContentFactory([&ai, &circuit](DialogFrame&) {
        return new PhotoDialog(ai.client, circuit);
    });
    frameOf(DialogId::LiveNarration)->setContentFactory([&ai, &circuit, &clock](DialogFrame&) {
        return new NarrationDialog(ai.client, circuit, clock);
    });

    DialogFrame* diagnostics = frameOf(DialogId::Diagnostics);
    // The content is looked up when the frame reports it opened, not at installation. Passing the
    // frame as context ends the connection with it.
    QObject::connect(
        diagnostics, &DialogFrame::opened, diagnostics, [&ai, &circuit, diagnostics]() {
            auto* dialog = qobject_cast<DiagnosticsDialog*>(diagnostics->content());
            // The cast gives null for missing content or another dialog type, and then no block is
            // added.
            if (!dialog) return;
            dialog->aiExplainSlot()->addWidget(
                new ExplainBlock(ai.store, circuit, [dialog]() { return dialog->findings(); }));
        });
}

void installReviewBlock(AiServices& ai, CircuitStore& circuit, InspectorPanel& inspector) {
    auto addBlock = [&ai, &circuit, &inspector]() {
        SketchBlock* section = inspector.sketchBlock();
        if (!section) return;
        // The sketch as it stands at the click; empty when the board has none.
        auto sketch = [&circuit, id = section->boardId()]() {
            // The lambda keeps the board's id rather than the section, and searches the current
            // parts on each call, so later edits are seen. A part without code also gives an empty
            // string.
            for (const Component& part : *circuit.state().components) {
                if (part.id == id) return textProperty(part.properties, "code").value_or("");
            }
            return std::string();
        };
        section->aiReviewSlot()->addWidget(new ReviewBlock(ai.store, sketch));
    };
    QObject::connect(&inspector, &InspectorPanel::sketchBlockShown, &inspector, addBlock);
    // The signal only covers sections shown from now on; this call handles one that is already
    // there.
    addBlock();
}

}  // namespace voltaro
