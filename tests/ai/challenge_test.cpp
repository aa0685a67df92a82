/*
 * Checks a challenge from its JSON form to its verdict. parseChallenge turns the JSON into checks
 * or refuses it; verifyChallenge then applies each check's switch settings to a copy of the
 * circuit, measures the referenced parts and compares the readings with the thresholds. The
 * verdicts build upwards: expectations and resolved references decide a check, and the checks
 * decide the whole result. Circuits with a board are judged over the time their sketch runs,
 * others from a single solve.
 */
#include "ai/challenge.h"

#include <gtest/gtest.h>

#include "../analysis/circuit_builder.h"

namespace voltaro {
namespace {

using testing::CircuitBuilder;

// Battery, pushbutton (open), 225-ohm resistor and red LED in one loop: 13.6 mA when pressed.
Circuit buttonLoop() {
    CircuitBuilder b;
    b.add("b1", "battery", {{"voltage", 5}});
    // Added second, so the button is components[1], the index a later test uses to check that the
    // circuit was left alone.
    b.add("p1", "pushbutton");
    b.add("r1", "resistor", {{"resistance", 225}});
    b.add("l1", "led");
    b.loop({"b1", "p1", "r1", "l1"});
    return b.build();
}

// Wraps the JSON text of a checks array in a complete challenge. On refusal it records a failure
// and returns an empty Challenge: an ASSERT cannot be used in a function that returns a value.
Challenge challengeOf(const std::string& checks) {
    auto parsed =
        parseChallenge(AiJson::parse(R"({"title":"T","goal":"G","checks":)" + checks + "}"));
    EXPECT_TRUE(parsed);
    return parsed.value_or(Challenge{});
}

TEST(ParseChallenge, ChallengesPastTheBoundsAreRefusedWithTheReason) {
    // Builds a challenge with the given number of checks, each with the given number of identical
    // expectations, so that the size is the only thing that can make it unacceptable.
    auto withChecks = [](std::size_t checks, std::size_t expectations) {
        AiJson expectation = {{"ref", {{"type", "led"}, {"occurrence", 1}}},
                              {"metric", "current"},
                              {"comparator", ">"},
                              {"thresholdAbs", 0.001}};
        AiJson check = {{"description", "c"}, {"switchSettings", AiJson::array()}};
        check["expectations"] = AiJson::array();
        for (std::size_t i = 0; i < expectations; ++i) check["expectations"].push_back(expectation);
        AiJson challenge = {{"title", "T"}, {"goal", "G"}, {"checks", AiJson::array()}};
        for (std::size_t i = 0; i < checks; ++i) challenge["checks"].push_back(check);
        return challenge;
    };
    // An empty result means there is no size problem. Both limits are reached together here, so
    // the bounds themselves are still allowed.
    EXPECT_FALSE(challengeSizeProblem(withChecks(MAX_CHALLENGE_CHECKS, MAX_CHECK_EXPECTATIONS)));
    EXPECT_TRUE(parseChallenge(withChecks(MAX_CHALLENGE_CHECKS, MAX_CHECK_EXPECTATIONS)));
    // Each round goes one past a single limit and keeps the other count at one, so the two limits
    // are tested separately.
    for (const auto& [checks, expectations] :
         {std::pair{MAX_CHALLENGE_CHECKS + 1, std::size_t{1}},
          std::pair{std::size_t{1}, MAX_CHECK_EXPECTATIONS + 1}}) {
        const AiJson big = withChecks(checks, expectations);
        const auto problem = challengeSizeProblem(big);
        ASSERT_TRUE(problem);
        // The reason has to tell the limit and not only that the challenge was refused.
        EXPECT_NE(problem->find("at most"), std::string::npos) << *problem;
        EXPECT_FALSE(parseChallenge(big));
    }
}

TEST(VerifyChallenge, ForcedSwitchLightsTheLedInACopyOnly) {
    const Circuit circuit = buttonLoop();
    // Two checks with opposite settings for the same button. Each must start from its own
    // settings: if the first check's closed button carried over, the LED would stay lit and the
    // second check would fail.
    const Challenge challenge = challengeOf(R"([
      {"description":"pressed lights it",
       "switchSettings":[{"ref":{"type":"pushbutton","occurrence":1},"closed":true}],
       "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                        "comparator":">","thresholdAbs":0.005,"description":"LED current"},
                       {"ref":{"type":"resistor","occurrence":1},"metric":"voltage",
                        "comparator":">=","thresholdAbs":3,"description":"resistor volts"}]},
      {"description":"released stays dark",
       "switchSettings":[{"ref":{"type":"pushbutton","occurrence":1},"closed":false}],
       "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                        "comparator":"<","thresholdAbs":0.001,"description":"LED off"}]}
    ])");
    const VerificationResult result = verifyChallenge(challenge, circuit);
    // The results are read by position below, in the order of the checks in the JSON.
    ASSERT_EQ(result.checkResults.size(), 2u);
    EXPECT_TRUE(result.passed);
    const CheckResult& pressed = result.checkResults[0];
    EXPECT_TRUE(pressed.resolvedAllRefs);
    ASSERT_EQ(pressed.expectationResults.size(), 2u);
    // The loop has 3.2 V across 235 ohms in all, which gives 3.2 / 235 = 0.0136 A, well over the
    // 0.005 threshold.
    EXPECT_NEAR(*pressed.expectationResults[0].actual, 0.0136, 5e-5);
    // The resistor's share is 225 / 235 of the 3.2 V, about 3.06 V, just enough for the ">= 3"
    // expectation.
    EXPECT_NEAR(*pressed.expectationResults[1].actual, 225 * 3.2 / 235, 0.01);
    // The expectation keeps the JSON it was read from, so its description can still be shown
    // beside the measured value.
    EXPECT_EQ(pressed.expectationResults[1].expectation.source["description"], "resistor volts");
    // Compared for exact equality: an open button must give a current of zero, not a small
    // leakage.
    EXPECT_EQ(*result.checkResults[1].expectationResults[0].actual, 0.0);
    // The user's circuit still has the button released.
    EXPECT_EQ((*circuit.components)[1].properties["closed"], false);
}

// The starting sketch blinks D13 every second; D13 drives a resistor and an LED to GND.
TEST(VerifyChallenge, ACircuitWithABoardIsCheckedWhileItsSketchRuns) {
    CircuitBuilder b;
    b.add("e1", "esp32");
    b.add("r1", "resistor");
    b.add("l1", "led");
    b.wire("e1", "D13", "r1", "0").wire("r1", 1, "l1", 0).wire("l1", "1", "e1", "GND");
    const Circuit blinking = b.build();
    // Writes one LED current expectation as JSON text. std::to_string gives six decimals, so
    // 0.0001 becomes "0.000100"; a threshold below a millionth would turn into zero.
    auto led = [](const char* comparator, double threshold) {
        return std::string(R"({"ref":{"type":"led","occurrence":1},"metric":"current",)") +
               R"("comparator":")" + comparator + R"(","thresholdAbs":)" +
               std::to_string(threshold) + R"(,"description":"LED"})";
    };
    const Challenge lit = challengeOf(R"([{"description":"lit","switchSettings":[],
        "expectations":[)" + led(">", 0.002) +
                                      "]}]");
    const Challenge dark = challengeOf(R"([{"description":"dark","switchSettings":[],
        "expectations":[)" + led("<", 0.0001) +
                                       "]}]");
    // Both expectations sit in one check, so they must hold at the same moment. In separate
    // checks, each could be met at a different moment of the blinking.
    const Challenge both = challengeOf(R"([{"description":"lit and dark at once",
        "switchSettings":[],"expectations":[)" +
                                       led(">", 0.002) + "," + led("<", 0.0001) + "]}]");
    // The LED is lit at one moment and dark at another, never both at once.
    EXPECT_TRUE(verifyChallenge(lit, blinking).passed);
    EXPECT_TRUE(verifyChallenge(dark, blinking).passed);
    EXPECT_FALSE(verifyChallenge(both, blinking).passed);
    const VerificationResult shown = verifyChallenge(lit, blinking);
    // The reading reported for a passed check has to come from a moment when it held. A reading
    // from a dark phase would contradict the verdict shown with it.
    EXPECT_GT(*shown.checkResults[0].expectationResults[0].actual, 0.002);

    // Without the sketch running, the same wiring never lights.
    CircuitBuilder idle;
    // This code replaces the starting sketch with one that only waits, so D13 is never driven and
    // no moment meets the "lit" check.
    idle.add("e1", "esp32", {{"code", "void setup() {}\nvoid loop() { delay(100); }\n"}});
    idle.add("r1", "resistor");
    idle.add("l1", "led");
    idle.wire("e1", "D13", "r1", "0").wire("r1", 1, "l1", 0).wire("l1", "1", "e1", "GND");
    EXPECT_FALSE(verifyChallenge(lit, idle.build()).passed);
}

TEST(VerifyChallenge, AMissingSecondButtonFailsEvenWhenExpectationsHold) {
    // The circuit has one pushbutton, so occurrence 2 refers to nothing. The LED expectation alone
    // would pass, which separates the two conditions a check must meet.
    const Challenge challenge = challengeOf(R"([
      {"description":"two buttons",
       "switchSettings":[{"ref":{"type":"pushbutton","occurrence":1},"closed":true},
                         {"ref":{"type":"pushbutton","occurrence":2},"closed":true}],
       "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                        "comparator":">","thresholdAbs":0.005,"description":"on"}]}
    ])");
    const VerificationResult result = verifyChallenge(challenge, buttonLoop());
    const CheckResult& check = result.checkResults.at(0);
    // An unresolved switch setting counts here just like an unresolved reference in an
    // expectation.
    EXPECT_FALSE(check.resolvedAllRefs);
    EXPECT_TRUE(check.expectationResults.at(0).passed);  // the first button was still pressed
    EXPECT_FALSE(check.passed);
    EXPECT_FALSE(result.passed);
}

TEST(VerifyChallenge, AFailedSolveMeasuresZero) {
    CircuitBuilder b;
    b.add("b1", "battery");
    b.add("l1", "led");
    b.wire("b1", 0, "b1", 1);  // shorted source: the solve fails
    b.wire("l1", 0, "b1", 0);
    // The checks leave out "switchSettings" altogether, which is accepted and means that no switch
    // is forced.
    const Challenge challenge = challengeOf(R"([
      {"description":"c","expectations":[
        {"ref":{"type":"led","occurrence":1},"metric":"current","comparator":">","thresholdAbs":0},
        {"ref":{"type":"led","occurrence":1},"metric":"current","comparator":"<","thresholdAbs":0.001},
        {"ref":{"type":"battery","occurrence":1},"metric":"voltage","comparator":"<=","thresholdAbs":0}]}
    ])");
    const auto results =
        verifyChallenge(challenge, b.build()).checkResults.at(0).expectationResults;
    ASSERT_EQ(results.size(), 3u);
    // After a failed solve the parts still resolve, so the readings are 0.0 and not absent. The
    // comparators then work as usual: 0 > 0 fails, 0 < 0.001 passes and 0 <= 0 passes.
    for (const auto& r : results) EXPECT_EQ(r.actual, 0.0);
    EXPECT_FALSE(results[0].passed);
    EXPECT_TRUE(results[1].passed);
    EXPECT_TRUE(results[2].passed);
}

TEST(VerifyChallenge, ReferencesAndComparatorsThatCannotHold) {
    // Occurrences count from one and must be whole JSON numbers, so 0, 1.5 and the text "1" name
    // no part, and neither does a motor that the circuit lacks.
    const Challenge challenge = challengeOf(R"([
      {"description":"bad refs","expectations":[
        {"ref":{"type":"led","occurrence":0},"metric":"current","comparator":"<","thresholdAbs":1},
        {"ref":{"type":"led","occurrence":1.5},"metric":"current","comparator":"<","thresholdAbs":1},
        {"ref":{"type":"led","occurrence":"1"},"metric":"current","comparator":"<","thresholdAbs":1},
        {"ref":{"type":"motor","occurrence":1},"metric":"current","comparator":"<","thresholdAbs":1}]},
      {"description":"odd comparator","expectations":[
        {"ref":{"type":"led","occurrence":1},"metric":"current","comparator":"==","thresholdAbs":0},
        {"ref":{"type":"led","occurrence":1},"metric":"current","comparator":"<"}]},
      {"description":"no expectations","switchSettings":[
        {"ref":{"type":"pushbutton","occurrence":1},"closed":"yes"}]},
      "not a check"
    ])");
    const VerificationResult result = verifyChallenge(challenge, buttonLoop());
    // Four entries give three results: the plain string is skipped without making the whole
    // challenge unreadable.
    ASSERT_EQ(result.checkResults.size(), 3u);
    for (const auto& r : result.checkResults[0].expectationResults) {
        // No reading at all, unlike the 0.0 of a failed solve. A zero in its place would satisfy
        // "< 1" and pass for a part that does not exist.
        EXPECT_FALSE(r.actual);
        EXPECT_FALSE(r.passed);
    }
    EXPECT_FALSE(result.checkResults[0].resolvedAllRefs);
    EXPECT_TRUE(result.checkResults[1].resolvedAllRefs);
    // The button is released, so the current is 0 and would equal the threshold of 0. It still
    // fails, because "==" is not a comparator the check knows.
    EXPECT_FALSE(result.checkResults[1].expectationResults[0].passed);
    EXPECT_FALSE(result.checkResults[1].expectationResults[1].passed);  // no threshold
    // With nothing to expect and its reference resolved, the check passes, even though "yes" is no
    // boolean for "closed".
    EXPECT_TRUE(result.checkResults[2].passed);
    // One failed check is enough to fail the challenge, whatever the third one says.
    EXPECT_FALSE(result.passed);

    // A challenge without checks passes for the same reason as a check without expectations:
    // nothing in it failed.
    EXPECT_TRUE(verifyChallenge(challengeOf("[]"), buttonLoop()).passed);
    // The top level must be an object. An object without a "checks" field is accepted and read as
    // having none.
    EXPECT_FALSE(parseChallenge(AiJson::array()));
    EXPECT_TRUE(parseChallenge(AiJson::object())->checks.empty());
}

TEST(VerifyChallenge, ASettingOnANonSwitchIsIgnored) {
    // The setting names the LED; closing it means nothing, and the button stays released.
    const Challenge challenge = challengeOf(R"([
      {"description":"c",
       "switchSettings":[{"ref":{"type":"led","occurrence":1},"closed":true}],
       "expectations":[{"ref":{"type":"led","occurrence":1},"metric":"current",
                        "comparator":"<","thresholdAbs":0.001}]}
    ])");
    const VerificationResult result = verifyChallenge(challenge, buttonLoop());
    // The LED does exist, so the reference resolves and does not fail the check. Had the setting
    // closed the button, the 13.6 mA would have broken the "< 0.001" expectation.
    EXPECT_TRUE(result.passed);
}

}  // namespace
}  // namespace voltaro
