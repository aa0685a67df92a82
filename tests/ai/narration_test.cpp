/*
 * Checks how changes in a running circuit become narration. NarrationDetector compares each step
 * with the one before and returns lines for parts that switched, findings that came or went and
 * solver state changes. NarrationSession feeds it while enabled, collects the lines and posts them
 * through ApiClient, with one request in flight at a time and at least four seconds between sends.
 * The tests drive both by hand: a ManualClock supplies the time, made-up solve results supply the
 * currents, and RecordingTransport holds each request until it is answered or failed.
 */
#include "ai/narration.h"

#include <gtest/gtest.h>

#include "../analysis/circuit_builder.h"
#include "ai/ai_errors.h"
#include "recording_transport.h"
#include "state/manual_clock.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;
using testing::RecordingTransport;
using Lines = std::vector<std::string>;

// Battery, resistor and LED in one loop; the tests hand in solve results of their own.
Circuit ledLoop() {
    CircuitBuilder b;
    b.add("b1", "battery");
    b.add("r1", "resistor");
    b.add("l1", "led");
    b.loop({"b1", "r1", "l1"});
    return b.build();
}

// A solve result with nothing but the LED's current set, so that a change between steps can only
// come from that value.
SolveResultRef ledCurrent(double amperes) {
    SolveResult solve;
    solve.branchCurrents["l1"] = amperes;
    return std::make_shared<const SolveResult>(solve);
}

// The order of the members matters: client refers to transport, and session to both client and
// clock. They are built in this order and destroyed in reverse, so the session goes before
// anything it refers to.
struct NarrationTest : ::testing::Test {
    RecordingTransport transport;
    ApiClient client{transport, "http://h"};
    ManualClock clock;
    NarrationSession session{client, clock};
    Circuit circuit = ledLoop();

    Lines sentEvents(std::size_t request) const {
        return transport.body(request)["events"].get<Lines>();
    }
    // One tick dt ms after the previous one.
    void tick(double dtMs, double amperes) {
        // Time moves first, so the step is judged at the end of the interval and a gap of exactly
        // four seconds counts as passed.
        clock.advance(dtMs);
        session.step(circuit, ledCurrent(amperes));
    }
};

TEST_F(NarrationTest, TheBaselineReportsNothingAndTheNextChangeIsSent) {
    // Enabling takes the present state as the baseline. The LED is already on, so an equal reading
    // on the next tick is no event.
    session.setEnabled(true, circuit, ledCurrent(0.01));
    tick(100, 0.01);
    EXPECT_TRUE(transport.requests.empty());
    tick(100, 0);
    // With no earlier send there is no gap to wait for, so the first change goes out on the tick
    // that finds it.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://h/api/ai/narrate");
    EXPECT_EQ(sentEvents(0), Lines{"LED (l1) turned off."});
    EXPECT_TRUE(transport.body(0)["circuitSummary"].is_string());
    EXPECT_TRUE(session.state().narrating);
    transport.answer(200, R"({"narration":"The LED went dark."})");
    EXPECT_FALSE(session.state().narrating);
    EXPECT_EQ(session.state().narration, std::string("The LED went dark."));
}

TEST_F(NarrationTest, ABlinkingLedIsBatchedAtLeastFourSecondsApart) {
    session.setEnabled(true, circuit, ledCurrent(0));
    // On and off every second for 10 s, answers coming back at once.
    for (int second = 1; second <= 10; ++second) {
        // Odd seconds are on, even ones off. Second 1 is sent at once; seconds 2 to 5 go out
        // together at second 5, and seconds 6 to 9 at second 9.
        tick(1000, second % 2 ? 0.01 : 0);
        // Most ticks send nothing, and answer needs a waiting request.
        if (!transport.pending.empty()) transport.answer(200, R"({"narration":"n"})");
    }
    ASSERT_EQ(transport.requests.size(), 3u);
    EXPECT_EQ(sentEvents(0), Lines{"LED (l1) turned on."});
    EXPECT_EQ(sentEvents(1), (Lines{"LED (l1) turned off.", "LED (l1) turned on.",
                                    "LED (l1) turned off.", "LED (l1) turned on."}));
    EXPECT_EQ(sentEvents(2).size(), 4u);
    EXPECT_EQ(session.pendingEvents().size(), 1u);  // the tenth second waits for the gap
}

TEST_F(NarrationTest, ChangesDuringTheGapAndTheFlightGoOutTogether) {
    session.setEnabled(true, circuit, ledCurrent(0));
    tick(100, 0.01);  // sent at once; its answer stays out
    ASSERT_EQ(transport.requests.size(), 1u);
    tick(1000, 0);
    tick(1000, 0.01);
    tick(2000, 0.01);  // 4 s after the send, but the first request is still in flight
    EXPECT_EQ(transport.requests.size(), 1u);
    transport.answer(200, R"({"narration":"first"})");
    // Now 4,100 ms have passed since the send and no request is out, so both conditions for
    // sending hold and the two stored changes leave as one batch.
    tick(100, 0.01);
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(sentEvents(1), (Lines{"LED (l1) turned off.", "LED (l1) turned on."}));
}

TEST_F(NarrationTest, ARateLimitedBatchIsNotSentAgain) {
    session.setEnabled(true, circuit, ledCurrent(0));
    tick(100, 0.01);
    transport.answer(429, R"({"error":"rate_limited"})");
    EXPECT_EQ(session.state().error, std::string(NARRATION_RATE_LIMITED_MESSAGE));
    // The gap is over and the line is free, yet nothing is sent: the refused batch was dropped,
    // and the LED has not changed since.
    tick(4000, 0.01);
    EXPECT_EQ(transport.requests.size(), 1u);
    tick(100, 0);
    ASSERT_EQ(transport.requests.size(), 2u);
    // Only the new change is in the batch; the "turned on" line from the refused request does not
    // come back.
    EXPECT_EQ(sentEvents(1), Lines{"LED (l1) turned off."});
    EXPECT_FALSE(session.state().error);  // cleared when the next request starts
    transport.fail();
    EXPECT_EQ(session.state().error, std::string(NARRATION_ERROR_MESSAGE));
}

TEST_F(NarrationTest, TurningOffDropsTheBaselineAndPendingEvents) {
    session.setEnabled(true, circuit, ledCurrent(0));
    tick(100, 0.01);
    transport.answer(200, R"({"narration":"n"})");
    tick(100, 0);  // pending: the gap has not passed
    EXPECT_EQ(session.pendingEvents().size(), 1u);
    session.setEnabled(false, circuit, ledCurrent(0));
    EXPECT_TRUE(session.pendingEvents().empty());
    // Turning off clears what was waiting to be sent but keeps the last narration on show.
    EXPECT_EQ(session.state().narration, std::string("n"));
    // The LED comes on while narration is off. This step must neither record an event nor touch
    // the session's state for later.
    tick(5000, 0.01);
    session.setEnabled(true, circuit, ledCurrent(0.01));  // a new baseline: LED on
    tick(100, 0.01);
    // More than five seconds have passed since the only send, so the gap is not what holds a
    // request back: there was simply no event against the new baseline.
    EXPECT_EQ(transport.requests.size(), 1u);
}

TEST_F(NarrationTest, ALateAnswerAfterTheSessionEndsIsIgnored) {
    // Held by pointer so that it can be destroyed while its request is still waiting for an
    // answer.
    auto closing = std::make_unique<NarrationSession>(client, clock);
    int changes = 0;
    closing->setOnChange([&]() { ++changes; });
    closing->setEnabled(true, circuit, ledCurrent(0));
    closing->step(circuit, ledCurrent(0.01));
    // Read after the send, because enabling and sending may already have reported changes of their
    // own.
    const int before = changes;
    closing.reset();
    // The completion still runs after the session is gone, so it has to notice that and touch
    // nothing of it.
    transport.answer(200, R"({"narration":"late"})");
    EXPECT_EQ(changes, before);
}

// The window's lines name parts by their readable names; a finding that goes keeps the name
// its part had when it was found.
TEST(NarrationDetector, ReadableNamingNamesPartsAsPeopleDo) {
    CircuitBuilder b;
    b.add("b1", "battery");
    b.add("r1", "resistor");
    b.add("l1", "led");
    b.add("l2", "led");
    b.loop({"b1", "r1", "l2"});
    const Circuit circuit = b.build();
    // The same circuit without the unwired l1. With it gone, l2 is the only LED and takes over the
    // name "LED 1".
    CircuitBuilder without;
    without.add("b1", "battery");
    without.add("r1", "resistor");
    without.add("l2", "led");
    without.loop({"b1", "r1", "l2"});
    SolveResult lit;
    lit.branchCurrents["l2"] = 0.01;

    NarrationDetector detector(PartNaming::Readable);
    // The first step only sets the baseline: the finding about the unwired LED is already there
    // and is not reported as new.
    EXPECT_TRUE(detector.step(circuit, emptySolveResult()).empty());
    EXPECT_EQ(detector.step(circuit, std::make_shared<const SolveResult>(lit)),
              Lines{"LED 2 turned on."});
    // The finding went together with its part, so the name has to come from the earlier step. In
    // the present circuit "LED 1" would mean l2.
    EXPECT_EQ(detector.step(without.build(), std::make_shared<const SolveResult>(lit)),
              Lines{"Resolved: LED 1 isn't wired to anything yet."});
    // This is l2 again, called "LED 2" two steps earlier: switching lines use the name that is
    // valid in the present circuit.
    EXPECT_EQ(detector.step(without.build(), emptySolveResult()), Lines{"LED 1 turned off."});

    NarrationDetector byId;
    byId.step(circuit, emptySolveResult());
    // This detector did not see the lit step in between, so two changes fall into one step.
    // Switching lines come before those about findings.
    EXPECT_EQ(byId.step(without.build(), std::make_shared<const SolveResult>(lit)),
              (Lines{"LED (l2) turned on.", "Resolved: led isn't wired to anything yet."}));
}

TEST(NarrationDetector, OnAndOffFollowTheActivityThreshold) {
    const Circuit circuit = ledLoop();
    NarrationDetector detector;
    EXPECT_TRUE(detector.step(circuit, ledCurrent(0.0003)).empty());
    // The boundary lies above 0.3 mA and no higher than 0.5 mA, so a tiny current does not count
    // as on.
    EXPECT_EQ(detector.step(circuit, ledCurrent(0.0005)), Lines{"LED (l1) turned on."});
    EXPECT_EQ(detector.step(circuit, ledCurrent(-0.0005)), Lines{});  // the sign does not matter
    EXPECT_EQ(detector.step(circuit, ledCurrent(0.0003)), Lines{"LED (l1) turned off."});
}

TEST(NarrationDetector, FindingsMatchByMessageAndTheSolverReportsItsState) {
    // Two LEDs straight across batteries: both lack a series resistor, with the same message.
    CircuitBuilder one;
    one.add("b1", "battery");
    one.add("l1", "led");
    one.loop({"b1", "l1"});
    // A copy of the first builder, so the first LED and its finding stay the same and the second
    // pair is the only addition.
    CircuitBuilder two = one;
    two.add("b2", "battery");
    two.add("l2", "led");
    two.loop({"b2", "l2"});

    NarrationDetector detector;
    const auto clean = std::make_shared<const SolveResult>();
    EXPECT_TRUE(detector.step(one.build(), clean).empty());
    EXPECT_TRUE(detector.step(two.build(), clean).empty());  // same message: no new line

    SolveResult failed;
    failed.converged = false;
    // Copied before the error text is set below, so this result stays without one while failedWith
    // carries it.
    const auto failedWithout = std::make_shared<const SolveResult>(failed);
    failed.error = "Singular matrix";
    const auto failedWith = std::make_shared<const SolveResult>(failed);
    const Circuit circuit = two.build();
    // Without an error text the line says "unknown error", and there is no "New error" line
    // because there is no message to report.
    EXPECT_EQ(detector.step(circuit, failedWithout),
              Lines{"Circuit stopped solving: unknown error."});
    EXPECT_EQ(detector.step(circuit, clean), Lines{"Circuit is solving again."});
    EXPECT_EQ(detector.step(circuit, failedWith),
              (Lines{"New error: Singular matrix", "Circuit stopped solving: Singular matrix."}));
    // Emptying the circuit resolves everything in one step. The two LEDs shared one message, so it
    // is listed once, and the solver's recovery comes last.
    EXPECT_EQ(detector.step(CircuitBuilder().build(), clean),
              (Lines{"Resolved: Singular matrix",
                     "Resolved: " + diagnoseCircuit(buildGraph(circuit), clean.get())[0].message,
                     "Circuit is solving again."}));
}

TEST(NarrationDetector, ASolverTextWithItsOwnFullStopGetsNoSecond) {
    NarrationDetector detector;
    const Circuit empty = CircuitBuilder().build();
    detector.step(empty, std::make_shared<const SolveResult>());
    SolveResult failed;
    failed.converged = false;
    failed.error = "Singular matrix \u2014 check for floating nodes.";
    const std::vector<std::string> events =
        detector.step(empty, std::make_shared<const SolveResult>(failed));
    ASSERT_FALSE(events.empty());
    // The solver line is the last of the step. Its usual full stop is left off here because the
    // error text already ends with one.
    EXPECT_EQ(events.back(),
              "Circuit stopped solving: Singular matrix \u2014 check for floating nodes.");
}

}  // namespace
}  // namespace voltaro
