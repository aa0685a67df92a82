/*
 * Keeps the snapshot history and the picked position in one HistoryState. Each change copies the
 * current state, edits the copy and hands it to store_.replace, so the published state is not
 * edited in place. The longer pushSnapshot only gathers its arguments into a CircuitOutputs; the
 * other one trims serial lines, fills in a missing solve result and enforces the size limit.
 */
#include "state/history_store.h"

#include <algorithm>

namespace voltaro {

void HistoryStore::pushSnapshot(double tMs, const SolveResultRef& solveResult,
                                const OledFramebufferMap& oledFramebuffers,
                                const RgbActivityMap& rgbActivity,
                                const SerialLineMap& esp32Serial) {
    CircuitOutputs outputs;
    outputs.solveResult = solveResult ? solveResult : emptySolveResult();
    outputs.oledFramebuffers = oledFramebuffers;
    outputs.rgbActivity = rgbActivity;
    outputs.esp32Serial = esp32Serial;
    pushSnapshot(tMs, outputs);
}

void HistoryStore::pushSnapshot(double tMs, const CircuitOutputs& outputs) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->outputs() = withSerialTail(outputs, SERIAL_TAIL_LINES);
    if (!snapshot->solveResult) snapshot->solveResult = emptySolveResult();
    snapshot->tMs = tMs;

    HistoryState next = state();
    next.snapshots.push_back(std::move(snapshot));
    if (next.snapshots.size() > MAX_SNAPSHOTS) {
        // With 300 snapshots held, one more push drops 1: a picked index of 10 becomes 9 and still
        // names the same moment, while index 0 stays 0 and now names the next oldest.
        const size_t dropped = next.snapshots.size() - MAX_SNAPSHOTS;
        next.snapshots.erase(next.snapshots.begin(),
                             next.snapshots.begin() + static_cast<long>(dropped));
        if (next.scrubIndex)
            next.scrubIndex = *next.scrubIndex > dropped ? *next.scrubIndex - dropped : 0;
    }
    store_.replace(std::move(next));
}

void HistoryStore::setScrubIndex(std::optional<std::size_t> index) {
    HistoryState next = state();
    // An index past the end would name no moment; it picks the newest one instead.
    if (index && next.snapshots.empty()) index.reset();
    // The index was cleared above for an empty history, so size() - 1 cannot wrap around.
    if (index) index = std::min(*index, next.snapshots.size() - 1);
    if (next.scrubIndex == index) return;
    next.scrubIndex = index;
    store_.replace(std::move(next));
}

void HistoryStore::clear() {
    HistoryState next;
    store_.replace(std::move(next));
}

}  // namespace voltaro
