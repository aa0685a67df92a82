#pragma once
// Live narration: real changes of state between simulation ticks become event lines, sent in
// batches at most every NARRATION_GAP_MS; the answer replaces the narration on screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/api_client.h"
#include "analysis/diagnostics.h"
#include "model/circuit.h"
#include "state/circuit_store.h"
#include "state/clock.h"

namespace voltaro {

inline constexpr double NARRATION_GAP_MS = 4000;
// An output part counts as on above this activity (computeActivity).
inline constexpr double NARRATION_ON_ACTIVITY = 0.02;

// How event lines name a part: "LED (<id>) turned on." with its id, as the command line and
// scripts read them, or "LED 2 turned on." with its readable name, as the window sends them
// (findings then name their part the same way).
enum class PartNaming { Ids, Readable };

// Compares each solve with the one before. The first step after a reset is the baseline and
// reports nothing.
class NarrationDetector {
  public:
    explicit NarrationDetector(PartNaming naming = PartNaming::Ids) : naming_(naming) {}

    std::vector<std::string> step(const Circuit& circuit, const SolveResultRef& solve);
    void reset();

  private:
    PartNaming naming_;
    SolveResultRef previousSolve_;
    std::vector<Finding> previousFindings_;
    // Their messages as the lines show them, named when they were found: a part deleted or
    // renumbered since keeps the name it had.
    std::vector<std::string> previousShown_;
};

struct NarrationState {
    bool enabled = false;
    std::optional<std::string> narration;
    bool narrating = false;
    std::optional<std::string> error;
};

// One opening of the narration dialog. Destroying it ends narration; an answer that arrives
// afterwards is ignored.
class NarrationSession {
  public:
    // The client and clock must outlive the session.
    NarrationSession(ApiClient& client, const Clock& clock, PartNaming naming = PartNaming::Ids);
    NarrationSession(const NarrationSession&) = delete;
    NarrationSession& operator=(const NarrationSession&) = delete;

    const NarrationState& state() const { return state_; }
    // Called after every change of state().
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The tick box; runs a step with the circuit as it is.
    void setEnabled(bool enabled, const Circuit& circuit, const SolveResultRef& solve);
    // Once per new live solve result.
    void step(const Circuit& circuit, const SolveResultRef& solve);

    const std::vector<std::string>& pendingEvents() const { return pending_; }

  private:
    void changed();

    ApiClient& client_;
    const Clock& clock_;
    NarrationState state_;
    NarrationDetector detector_;
    std::vector<std::string> pending_;
    double lastSendMs_ = 0;
    bool inFlight_ = false;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace voltaro
