/*
 * Checks a bounded history of simulation snapshots and the index that picks one for viewing. Tests
 * push snapshots at chosen times, then read the list and index from state(). An unset index means
 * live view; a set one has to follow its snapshot as old entries fall off the front.
 */
#include "state/history_store.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// The voltage only serves to tell one result from another; push passes the time as volts.
SolveResultRef solveAt(double volts) {
    SolveResult result;
    result.nodeVoltages["n0"] = volts;
    return std::make_shared<const SolveResult>(result);
}

void push(HistoryStore& history, double tMs, const SerialLineMap& serial = {}) {
    history.pushSnapshot(tMs, solveAt(tMs), {}, {}, serial);
}

TEST(HistoryStore, KeepsTheLast300AndMovesThePickedIndexWithItsSnapshot) {
    HistoryStore history;
    // Fills the list exactly, with times 0 to 29900, so the next push is the first to drop one.
    for (int i = 0; i < 300; ++i) push(history, i * 100);
    history.setScrubIndex(10);
    const SnapshotRef picked = history.state().snapshots[10];

    push(history, 30000);
    ASSERT_EQ(history.state().snapshots.size(), MAX_SNAPSHOTS);
    EXPECT_EQ(history.state().snapshots.front()->tMs, 100);
    EXPECT_EQ(history.state().snapshots.back()->tMs, 30000);
    // Dropping time 0 shifts the rest down by one, so the picked snapshot moves from 10 to 9.
    EXPECT_EQ(history.state().scrubIndex, 9u);
    EXPECT_EQ(history.state().snapshots[9], picked);

    // At 0 it stays at 0 while older snapshots go.
    history.setScrubIndex(0);
    push(history, 30100);
    EXPECT_EQ(history.state().scrubIndex, 0u);
    EXPECT_EQ(history.state().snapshots.front()->tMs, 200);
}

TEST(HistoryStore, FortySecondsAtNormalSpeedCoverTheLastThirty) {
    HistoryStore history;
    // This makes 401 pushes, of which the oldest 101 are dropped, leaving 10100 at the front. With
    // nothing picked, the index stays unset.
    for (int t = 0; t <= 40000; t += 100) push(history, t);
    ASSERT_EQ(history.state().snapshots.size(), 300u);
    EXPECT_EQ(history.state().snapshots.front()->tMs, 10100);
    EXPECT_FALSE(history.state().scrubIndex);
}

TEST(HistoryStore, ASnapshotKeepsTheLastFiveSerialLinesAndSharesTheSolve) {
    HistoryStore history;
    // Covers more than five lines, none, and fewer than five; the board with seven keeps "3" to
    // "7".
    SerialLineMap serial{
        {"board", {"1", "2", "3", "4", "5", "6", "7"}}, {"quiet", {}}, {"short", {"a"}}};
    const SolveResultRef solve = solveAt(3.3);
    history.pushSnapshot(5, solve, {}, {{"rgb", RgbLevel{0.5, 0, 1}}}, serial);
    const Snapshot& snapshot = *history.state().snapshots.at(0);
    EXPECT_EQ(snapshot.esp32Serial.at("board"),
              (std::vector<std::string>{"3", "4", "5", "6", "7"}));
    EXPECT_TRUE(snapshot.esp32Serial.at("quiet").empty());
    EXPECT_EQ(snapshot.esp32Serial.at("short"), std::vector<std::string>{"a"});
    EXPECT_EQ(snapshot.solveResult, solve) << "the published value itself, not a copy";
    EXPECT_EQ(snapshot.rgbActivity.at("rgb"), (RgbLevel{0.5, 0, 1}));
}

TEST(HistoryStore, ClearGoesBackToLiveAndIndexesStayInRange) {
    HistoryStore history;
    history.setScrubIndex(3);
    EXPECT_FALSE(history.state().scrubIndex) << "nothing to pick in an empty history";
    for (int i = 0; i < 5; ++i) push(history, i);
    // An index past the end is pulled back to the last snapshot, here 4 of 0 to 4.
    history.setScrubIndex(99);
    EXPECT_EQ(history.state().scrubIndex, 4u);
    history.clear();
    EXPECT_TRUE(history.state().snapshots.empty());
    EXPECT_FALSE(history.state().scrubIndex);
}

}  // namespace
}  // namespace voltaro
