/*
 * Supplies the shared empty solve and the serial bookkeeping around a tick: appending a tick's
 * lines to those published before, and cutting each board to a short tail.
 */
#include "state/circuit_outputs.h"

#include <algorithm>
#include <utility>

namespace voltaro {

const SolveResultRef& emptySolveResult() {
    static const SolveResultRef EMPTY = std::make_shared<const SolveResult>(EMPTY_SOLVE_RESULT);
    return EMPTY;
}

SerialLineMap mergeSerial(const SerialLineMap& old, const SerialLineMap& fresh) {
    SerialLineMap merged = old;
    for (const auto& [boardId, lines] : fresh) {
        std::vector<std::string>& kept = merged[boardId];
        kept.insert(kept.end(), lines.begin(), lines.end());
        // With 190 lines kept and 30 new ones the size is 220, so the oldest 20 go from the front.
        if (kept.size() > SERIAL_HISTORY_LINES) {
            kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(
                                                        kept.size() - SERIAL_HISTORY_LINES));
        }
    }
    return merged;
}

CircuitOutputs publishedAfterTick(const CircuitOutputs& before, CircuitOutputs tick) {
    tick.esp32Serial = mergeSerial(before.esp32Serial, tick.esp32Serial);
    return tick;
}

CircuitOutputs withSerialTail(const CircuitOutputs& outputs, std::size_t lines) {
    CircuitOutputs tail = outputs;
    for (auto& [boardId, boardLines] : tail.esp32Serial) {
        // The minimum keeps the range valid: a board with 3 lines asked for 5 erases none.
        const std::size_t keep = std::min(boardLines.size(), lines);
        boardLines.erase(boardLines.begin(), boardLines.end() - static_cast<std::ptrdiff_t>(keep));
    }
    return tail;
}

}  // namespace voltaro
