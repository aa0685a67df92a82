#include "ai/narration.h"

#include <algorithm>
#include <set>

#include "ai/ai_errors.h"
#include "analysis/circuit_summary.h"
#include "analysis/netlist.h"
#include "model/drawing/component_drawing.h"
#include "model/parts/catalog.h"

namespace voltaro {

namespace {

bool isWatched(const std::string& type) {
    return type == "led" || type == "motor" || type == "buzzer";
}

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

std::vector<std::string> NarrationDetector::step(const Circuit& circuit,
                                                 const SolveResultRef& solve) {
    const SolveResultRef current = solve ? solve : emptySolveResult();
    std::vector<Finding> findings = diagnoseCircuit(buildGraph(circuit), current.get());
    std::vector<std::string> events;
    if (previousSolve_) {
        for (const Component& part : *circuit.components) {
            if (!isWatched(part.type)) continue;
            const bool before = isOn(part, *previousSolve_);
            const bool now = isOn(part, *current);
            if (before != now) {
                events.push_back(componentLabel(part.type) + " (" + part.id + ") turned " +
                                 (now ? "on." : "off."));
            }
        }
        // Findings with the same message count as one, so each message is reported once.
        std::set<std::string, std::less<>> reported;
        for (const Finding& finding : findings) {
            if (!hasMessage(previousFindings_, finding.message) &&
                reported.insert(finding.message).second) {
                events.push_back("New " + finding.severity + ": " + finding.message);
            }
        }
        reported.clear();
        for (const Finding& finding : previousFindings_) {
            if (!hasMessage(findings, finding.message) && reported.insert(finding.message).second) {
                events.push_back("Resolved: " + finding.message);
            }
        }
        if (previousSolve_->converged && !current->converged) {
            // The solver's texts end in a full stop of their own.
            const std::string error = current->error.value_or("unknown error");
            const bool stopped = !error.empty() && error.back() == '.';
            events.push_back("Circuit stopped solving: " + error + (stopped ? "" : "."));
        } else if (!previousSolve_->converged && current->converged) {
            events.push_back("Circuit is solving again.");
        }
    }
    previousSolve_ = current;
    previousFindings_ = std::move(findings);
    return events;
}

void NarrationDetector::reset() {
    previousSolve_.reset();
    previousFindings_.clear();
}

NarrationSession::NarrationSession(ApiClient& client, const Clock& clock)
    : client_(client), clock_(clock) {}

void NarrationSession::setEnabled(bool enabled, const Circuit& circuit,
                                  const SolveResultRef& solve) {
    if (state_.enabled != enabled) {
        state_.enabled = enabled;
        changed();
    }
    step(circuit, solve);
}

void NarrationSession::step(const Circuit& circuit, const SolveResultRef& solve) {
    if (!state_.enabled) {
        detector_.reset();
        pending_.clear();
        return;
    }
    std::vector<std::string> events = detector_.step(circuit, solve);
    pending_.insert(pending_.end(), events.begin(), events.end());

    const double now = clock_.wallMs();
    if (pending_.empty() || now - lastSendMs_ < NARRATION_GAP_MS || inFlight_) return;
    std::vector<std::string> batch = std::move(pending_);
    pending_.clear();
    lastSendMs_ = now;
    inFlight_ = true;
    state_.narrating = true;
    state_.error.reset();
    changed();

    std::weak_ptr<bool> alive = alive_;
    client_.apiAiNarrate(batch, summarizeCircuit(circuit), [this, alive](ApiResult result) {
        if (alive.expired()) return;
        auto narration = answeredText(result, Endpoint::Narrate);
        if (narration) {
            state_.narration = std::move(narration);
        } else {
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
