/*
 * Turns the differences between successive solves into event lines and sends them in batches to be
 * narrated. On each step the session asks its detector for new lines, queues them, and passes the
 * whole queue to the client once the gap has passed and no request is under way. The answer comes
 * back through a callback that updates the visible state and allows the next batch. The detector
 * remembers one earlier solve with its findings, and replaces that memory only after the
 * comparison is finished.
 */
#include "ai/narration.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "analysis/finding_text.h"
#include "analysis/netlist.h"
#include "model/drawing/component_drawing.h"
#include "model/parts/catalog.h"
#include "model/parts/part_names.h"

namespace voltaro {

namespace {

bool isWatched(const std::string& type) {
    return type == "led" || type == "motor" || type == "buzzer";
}

// A part with no branch current is judged at zero. That covers a part added since the earlier
// solve, so one that is lit on arrival is reported as turned on.
bool isOn(const Component& part, const SolveResult& solve) {
    auto it = solve.branchCurrents.find(part.id);
    const double current = it != solve.branchCurrents.end() ? it->second : 0.0;
    return computeActivity(part.type, current) > NARRATION_ON_ACTIVITY;
}

bool hasMessage(const std::vector<Finding>& findings, const std::string& message) {
    return std::any_of(findings.begin(), findings.end(),
                       [&](const Finding& finding) { return finding.message == message; });
}

}  // namespace

// A null solve is compared as the empty result. Lines come out in the order on/off changes, new
// findings, resolved findings, solver status. Only parts still in the circuit are looked at, so a
// deleted LED produces no "turned off" line.
std::vector<std::string> NarrationDetector::step(const Circuit& circuit,
                                                 const SolveResultRef& solve) {
    const SolveResultRef current = solve ? solve : emptySolveResult();
    const std::vector<Component>& parts = *circuit.components;
    const bool readable = naming_ == PartNaming::Readable;
    // Findings are worked out on the baseline step too, because the next step compares against
    // them.
    std::vector<Finding> findings = diagnoseCircuit(buildGraph(circuit), current.get());
    std::vector<std::string> shown;
    for (const Finding& finding : findings)
        shown.push_back(readable ? readableFindingMessage(finding, parts) : finding.message);
    std::vector<std::string> events;
    if (previousSolve_) {
        std::unordered_map<std::string, std::string> names;
        for (const Component& part : parts) {
            if (!isWatched(part.type)) continue;
            const bool before = isOn(part, *previousSolve_);
            const bool now = isOn(part, *current);
            if (before == now) continue;
            const std::string state = now ? "on." : "off.";
            if (!readable) {
                events.push_back(componentLabel(part.type) + " (" + part.id + ") turned " + state);
                continue;
            }
            // Names are worked out at the first change in a step and reused for later ones; a step
            // without changes skips the work.
            if (names.empty()) names = readablePartNames(parts);
            events.push_back(names[part.id] + " turned " + state);
        }
        // Findings with the same message count as one, so each message is reported once.
        std::set<std::string, std::less<>> reported;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            // Comparison uses the finding's own message and not the shown text, since a readable
            // name may change when parts are renumbered and would make an old finding look new.
            // insert runs only for a message that was absent before, and fails on its repeat.
            if (!hasMessage(previousFindings_, findings[i].message) &&
                reported.insert(findings[i].message).second) {
                events.push_back("New " + findings[i].severity + ": " + shown[i]);
            }
        }
        reported.clear();
        for (std::size_t i = 0; i < previousFindings_.size(); ++i) {
            const std::string& message = previousFindings_[i].message;
            if (!hasMessage(findings, message) && reported.insert(message).second) {
                events.push_back("Resolved: " + previousShown_[i]);
            }
        }
        // Only a transition is reported: a circuit that keeps failing adds one line, not one per
        // step.
        if (previousSolve_->converged && !current->converged) {
            // The solver's texts end in a full stop of their own.
            const std::string error = current->error.value_or("unknown error");
            const bool stopped = !error.empty() && error.back() == '.';
            events.push_back("Circuit stopped solving: " + error + (stopped ? "" : "."));
        } else if (!previousSolve_->converged && current->converged) {
            events.push_back("Circuit is solving again.");
        }
    }
    // This must stay after the comparisons, which read the old values, and findings is emptied by
    // the move.
    previousSolve_ = current;
    previousFindings_ = std::move(findings);
    previousShown_ = std::move(shown);
    return events;
}

void NarrationDetector::reset() {
    previousSolve_.reset();
    previousFindings_.clear();
    previousShown_.clear();
}

NarrationSession::NarrationSession(ApiClient& client, const Clock& clock, PartNaming naming)
    : client_(client), clock_(clock), detector_(naming) {}

void NarrationSession::setEnabled(bool enabled, const Circuit& circuit,
                                  const SolveResultRef& solve) {
    if (state_.enabled != enabled) {
        state_.enabled = enabled;
        changed();
    }
    step(circuit, solve);
}

void NarrationSession::step(const Circuit& circuit, const SolveResultRef& solve) {
    // Clearing both while disabled makes the first enabled step a fresh baseline, so nothing that
    // happened in between is reported. lastSendMs_ is kept, so switching off and on does not
    // shorten the gap.
    if (!state_.enabled) {
        detector_.reset();
        pending_.clear();
        return;
    }
    std::vector<std::string> events = detector_.step(circuit, solve);
    pending_.insert(pending_.end(), events.begin(), events.end());

    const double now = clock_.wallMs();
    // Held events stay queued, and no timer sends them: a later step must come. After a send at
    // 10000 ms, an event at 12000 waits for the first step at 14000 or later.
    if (pending_.empty() || now - lastSendMs_ < NARRATION_GAP_MS || inFlight_) return;
    std::vector<std::string> batch = std::move(pending_);
    pending_.clear();
    lastSendMs_ = now;
    // Set before changed() runs the listener, so a listener that steps the session again cannot
    // send a second batch.
    inFlight_ = true;
    state_.narrating = true;
    state_.error.reset();
    changed();

    // The callback may outlive the session. alive_ dies with it, so the weak pointer has to be
    // tested before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    client_.apiAiNarrate(batch, summarizeCircuit(circuit), [this, alive](ApiResult result) {
        if (alive.expired()) return;
        auto narration = answeredText(result, Endpoint::Narrate);
        if (narration) {
            state_.narration = std::move(narration);
        } else {
            // A failed request leaves the last narration in place beside the error. Its events are
            // not queued again.
            state_.error = describeNarrationError(result);
        }
        inFlight_ = false;
        state_.narrating = false;
        changed();
    });
}

void NarrationSession::changed() {
    if (onChange_) onChange_();
}

}  // namespace voltaro
