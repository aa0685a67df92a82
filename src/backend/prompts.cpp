/*
 * Builds the text prompts sent to a language model. Templates are read once from Qt resources and
 * kept for the life of the program; each prompt function then fills the {{name}} slots of its
 * template with request text, computed circuit facts or lists drawn from the part catalogue.
 * Taking the lists from the catalogue keeps the prompts in step with the parts the program knows.
 * The keys passed to fillTemplate must match the slot names in the template exactly, or the slot
 * stays in the prompt as written.
 */
#include "backend/prompts.h"

#include <mutex>

#include <QFile>

#include "ai/challenge.h"
#include "backend/offline_answers.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

// The prompts live in a static library, whose resources are registered by hand.
static void registerPromptResources() {
    // Q_INIT_RESOURCE can't be used inside a namespace, so this function sits at global scope.
    Q_INIT_RESOURCE(prompts);
}

namespace voltaro::backend {

namespace {

const std::map<std::string, std::string, std::less<>>& resources() {
    static std::once_flag once;
    static std::map<std::string, std::string, std::less<>> texts;
    // The first caller loads everything while others wait. After that the map is only read, so
    // references into it stay valid and need no lock.
    std::call_once(once, [] {
        registerPromptResources();
        for (const char* name :
             {"chat.txt", "diagnose.txt", "review-code.txt", "narrate.txt",
              "generate-challenge.txt", "reconstruct-circuit.txt", "sketch-language.md"}) {
            QFile file(QString(":/prompts/") + name);
            // A file that can't be opened gets no entry, and promptResource then returns empty
            // text for it.
            if (file.open(QIODevice::ReadOnly)) texts[name] = file.readAll().toStdString();
        }
    });
    return texts;
}

std::string lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "- " : "\n- ") + item;
    // An empty list is spelt out so that the model doesn't meet a blank slot.
    return text.empty() ? "(none)" : text;
}

// Every palette type with its label and terminal count (and the pin labels of multi-pin
// parts), so the model can only name parts and terminals the client will create.
std::string componentTypeList() {
    std::vector<std::string> items;
    for (const ComponentCategory& category : COMPONENT_CATEGORIES) {
        for (const std::string& type : category.types) {
            const auto& layout = terminalLayout(type);
            std::string item = type + " (" + componentLabel(type) +
                               "): " + std::to_string(layout.size()) + " terminal(s)";
            std::string labels;
            for (std::size_t i = 0; i < layout.size(); ++i) {
                // Terminals without a label are skipped but keep their number: labels on 0 and 2
                // alone give "[0=A, 2=B]".
                if (!layout[i].label) continue;
                labels += (labels.empty() ? "" : ", ") + std::to_string(i) + "=" + *layout[i].label;
            }
            if (!labels.empty()) item += " [" + labels + "]";
            items.push_back(std::move(item));
        }
    }
    return lines(items);
}

std::string joined(const std::vector<std::string>& types) {
    std::string text;
    for (const std::string& type : types) text += (text.empty() ? "" : ", ") + type;
    return text;
}

// Which way round the polar parts sit, from the catalogue's own lists.
std::string terminalConventions() {
    return "- Terminal 0 of " + joined(DIODE_FAMILY_TYPES) +
           " is the anode (+) and terminal 1 the cathode (-): current flows from terminal 0 to "
           "terminal 1 when it conducts.\n- Terminal 1 of " +
           joined(VOLTAGE_SOURCE_TYPES) + " is \"+\" and terminal 0 is \"-\".";
}

// Filters the whole catalogue with isClosedBased, in catalogue order. Unlike lines, it gives an
// empty string when nothing matches.
std::string switchTypeList() {
    std::string text;
    for (const ComponentCategory& category : COMPONENT_CATEGORIES) {
        for (const std::string& type : category.types) {
            if (isClosedBased(type)) text += (text.empty() ? "" : ", ") + type;
        }
    }
    return text;
}

}  // namespace

// Fills the slots in one pass from left to right. With a = "x", "Hi {{a}}!" finds open at 3 and
// close at 6, looks up "a", appends "Hi " and "x", then goes on from 8. Inserted values aren't
// scanned again, so braces in a user's sketch or goal are never expanded.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("{{", pos);
        const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open);
        // With no further slot, or one left unclosed, the rest is copied unchanged after the loop.
        if (close == std::string_view::npos) break;
        auto value = values.find(std::string(text.substr(open + 2, close - open - 2)));
        out.append(text.substr(pos, open - pos));
        if (value == values.end()) {
            // An unknown name is copied with its braces.
            out.append(text.substr(open, close + 2 - open));
        } else {
            out.append(value->second);
        }
        pos = close + 2;
    }
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

const std::string& promptResource(std::string_view name) {
    // Static, so that the reference returned for an unknown name outlives the call.
    static const std::string none;
    auto it = resources().find(name);
    return it == resources().end() ? none : it->second;
}

std::string chatPrompt(const ChatRequest& request) {
    // The window sends what it sees; other clients get what a solve of the summary shows.
    const std::string context =
        !request.circuitContext.empty()
            ? request.circuitContext
            : "Computed by solving the circuit the summary describes (no sketch runs):\n" +
                  computedCircuitFacts(request.circuitSummary);
    // The solve above runs only when the request brings no context of its own.
    return fillTemplate(promptResource("chat.txt"), {{"circuitSummary", request.circuitSummary},
                                                     {"circuitContext", context},
                                                     {"conventions", terminalConventions()}});
}

std::string diagnosePrompt(const DiagnoseRequest& request) {
    std::vector<std::string> findings;
    for (const FindingText& finding : request.findings) {
        findings.push_back(finding.severity + ": " + finding.message);
    }
    // The facts are solved from the summary on each call, apart from the findings the request
    // sends.
    return fillTemplate(promptResource("diagnose.txt"),
                        {{"circuitSummary", request.circuitSummary},
                         {"findings", lines(findings)},
                         {"circuitFacts", computedCircuitFacts(request.circuitSummary)}});
}

std::string reviewPrompt(const ReviewRequest& request) {
    return fillTemplate(promptResource("review-code.txt"),
                        {{"sketchLanguage", promptResource("sketch-language.md")},
                         {"code", request.code.empty() ? "(the sketch is empty)" : request.code}});
}

std::string narratePrompt(const NarrateRequest& request) {
    return fillTemplate(promptResource("narrate.txt"), {{"circuitSummary", request.circuitSummary},
                                                        {"events", lines(request.events)}});
}

std::string challengePrompt(const ChallengeRequest& request) {
    // The board run time is cut to whole seconds: 2500 ms would read as 2.
    return fillTemplate(
        promptResource("generate-challenge.txt"),
        {{"circuitSummary", request.circuitSummary},
         {"goal", request.goal},
         {"componentTypes", componentTypeList()},
         {"switchTypes", switchTypeList()},
         {"conventions", terminalConventions()},
         {"boardRunSeconds", std::to_string(static_cast<int>(BOARD_VERIFY_RUN_MS / 1000))}});
}

// Takes no request, so the text doesn't carry the photo itself, just the part types and polarity
// rules for reading one.
std::string photoPrompt() {
    return fillTemplate(
        promptResource("reconstruct-circuit.txt"),
        {{"componentTypes", componentTypeList()}, {"conventions", terminalConventions()}});
}

}  // namespace voltaro::backend
