#pragma once
// The time-travel history: the app's useHistoryStore. A snapshot of what the canvas shows is
// pushed after every simulation tick; while one is picked the simulation stands still.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "state/circuit_store.h"
#include "state/simulation.h"
#include "state/store.h"

namespace voltaro {

inline constexpr std::size_t MAX_SNAPSHOTS = 300;
inline constexpr std::size_t SERIAL_TAIL_LINES = 5;

// One moment: the outputs published after its tick, with only the last SERIAL_TAIL_LINES
// serial lines of each board. It shares the published values, which never change, so it
// keeps showing its moment without copies.
struct Snapshot : CircuitOutputs {
    double tMs = 0;
};

using SnapshotRef = std::shared_ptr<const Snapshot>;

struct HistoryState {
    std::vector<SnapshotRef> snapshots;     // oldest first, at most MAX_SNAPSHOTS
    std::optional<std::size_t> scrubIndex;  // the picked snapshot; none means live
};

class HistoryStore {
  public:
    using Observer = std::function<void(const HistoryState& now, const HistoryState& before)>;

    HistoryStore() = default;

    const HistoryState& state() const { return store_.state(); }
    Unsubscribe subscribe(Observer observer) { return store_.subscribe(std::move(observer)); }

    // Appends a snapshot; beyond MAX_SNAPSHOTS the oldest go, and a picked index moves down
    // with its snapshot (not below 0).
    void pushSnapshot(double tMs, const SolveResultRef& solveResult,
                      const OledFramebufferMap& oledFramebuffers, const RgbActivityMap& rgbActivity,
                      const SerialLineMap& esp32Serial);
    // The published outputs after a tick (a CircuitState is one), as the simulation timer
    // records them.
    void pushSnapshot(double tMs, const CircuitOutputs& outputs);
    void setScrubIndex(std::optional<std::size_t> index);
    void clear();

  private:
    Store<HistoryState, HistoryStore> store_;
};

}  // namespace voltaro
