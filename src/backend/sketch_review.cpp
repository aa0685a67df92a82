/*
 * Reviews a sketch in three stages: a compile check, a run on a simulated board with nothing
 * wired, and the checks on its syntax tree. reviewSketch drives them and returns early for blank
 * or non-compiling code, so the later stages work on code that compiles. The run leaves a
 * RunOutcome, which is merged with the SketchFacts: the facts supply line numbers for names and
 * pins the run saw, and decide which of its results are left out. All of it ends in one list of
 * findings, sorted by line and printed below the verdict.
 */
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "backend/offline_answers.h"
#include "backend/sketch_checks.h"
#include "runtime/board_runtime.h"
#include "runtime/parser.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro::backend {

namespace {

// The review runs the sketch as `voltaro-cli sketch` does: a bare board, nothing wired, on a
// simulated clock.
constexpr double REVIEW_RUN_MS = 3000;
// With 3000 ms to cover, the loop in runOnBareBoard makes up to 61 ticks, at 0, 50, ... 3000: both
// ends count, and whole doubles add up without rounding.
constexpr double REVIEW_TICK_MS = 50;

bool blank(std::string_view code) {
    return code.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// "Line N: ..." -> N, or 0.
int lineOf(const std::string& message) {
    if (message.rfind("Line ", 0) != 0) return 0;
    try {
        // stoi stops at the first character that is not a digit, so "12: expected" gives 12. It
        // throws when no number follows or it does not fit an int, and both end as 0.
        return std::stoi(message.substr(5));
    } catch (const std::exception&) {
        return 0;
    }
}

// The compiler notices a missing ';' at the token after it, often on the next line; the
// student's mistake is at the end of the line before.
std::string placedCompileError(std::string_view code, const std::string& error) {
    constexpr std::string_view marker = ": expected ';' but found '";
    const auto found = error.find(marker);
    const int line = lineOf(error);
    // The closing quote is required because the token below is cut out by dropping exactly one
    // character from the end.
    if (found == std::string::npos || line == 0 || error.back() != '\'') return error;
    const std::string token =
        error.substr(found + marker.size(), error.size() - found - marker.size() - 1);
    try {
        const std::vector<SketchToken> tokens = tokenizeSketch(preprocessSketch(code));
        // Starts at 1 because the token before the match is what gives the line to report.
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].line != line || tokens[i].value != token) continue;
            const int before = tokens[i - 1].line;
            if (before >= line) return error;
            return "Line " + std::to_string(before) +
                   ": a ';' is missing at the end of this line (the compiler noticed it on "
                   "line " +
                   std::to_string(line) + ", at '" + token + "').";
        }
    } catch (const std::exception&) {
        // The error text stays as the compiler gave it.
    }
    return error;
}

// errorAtMs means something only when error is set. nanPins is a set so that a pin driven with NaN
// tick after tick gives one finding.
struct RunOutcome {
    std::optional<std::string> error;
    double errorAtMs = 0;
    std::vector<std::string> notSimulated;  // the names of the notices, in order
    std::set<std::string> nanPins;
    std::size_t serialLines = 0;
};

RunOutcome runOnBareBoard(std::string_view code) {
    RunOutcome outcome;
    BoardRuntime board(code);
    const std::string stubPrefix = "[sim] '";
    const std::string stubSuffix = "' is not simulated";
    for (double t = 0; t <= REVIEW_RUN_MS; t += REVIEW_TICK_MS) {
        BoardTickResult tick = board.tick(t, {});
        for (const std::string& line : tick.serialLog) {
            // A notice such as "[sim] 'abc' is not simulated" yields abc.
            if (line.rfind(stubPrefix, 0) == 0 && line.find(stubSuffix) != std::string::npos) {
                outcome.notSimulated.push_back(
                    line.substr(stubPrefix.size(), line.find(stubSuffix) - stubPrefix.size()));
            } else {
                ++outcome.serialLines;
            }
        }
        // Read before the error check, so that pins reported by the failing tick still count.
        for (const auto& [pin, volts] : tick.pinDriveVolts) {
            if (std::isnan(volts)) outcome.nanPins.insert(pin);
        }
        if (tick.error) {
            outcome.error = tick.error;
            outcome.errorAtMs = t;
            break;
        }
    }
    return outcome;
}

// Cuts off the fraction: 3000.0 prints as 3000, where to_string on the double would give
// 3000.000000.
std::string wholeMs(double ms) {
    return std::to_string(static_cast<long long>(ms));
}

}  // namespace

std::string reviewSketch(std::string_view code) {
    const std::string heading =
        "Offline review (no language model): Voltaro's own compiler, a run of " +
        wholeMs(REVIEW_RUN_MS) + " simulated ms on a bare board, and a few design checks.\n\n";
    if (blank(code)) {
        return heading +
               "There is no sketch to review yet: the board's code is empty. Start "
               "with setup() and loop(); the sketch language reference lists what a "
               "sketch may use.";
    }
    {
        // This board serves the compile check alone and is gone at the end of the block; the run
        // builds its own.
        BoardRuntime board(code);
        if (const auto& error = board.getCompileError()) {
            return heading + "The sketch does not compile: " + placedCompileError(code, *error) +
                   "\nNothing runs and no pin is driven until this is fixed.";
        }
    }
    const RunOutcome run = runOnBareBoard(code);
    // It compiled a moment ago; the checks are extras and never block the verdict.
    SketchFacts facts = checkSketchText(code).value_or(SketchFacts{});
    auto useLine = [&](const std::string& name, int fallback) {
        auto it = facts.firstUse.find(name);
        return it != facts.firstUse.end() ? it->second : fallback;
    };

    std::vector<SketchFinding> findings = facts.findings;
    const bool stepLimit = run.error && run.error->find("Step limit") != std::string::npos;
    // A step limit error is left out when the checks found a busy wait. run.error stays set, so
    // the verdict still does not claim a run without an error.
    if (run.error && !(stepLimit && facts.busyWait)) {
        // An error that names no line is placed at loop(), or at 0 when there is none.
        const int line = lineOf(*run.error) > 0 ? lineOf(*run.error) : facts.loopLine;
        std::string text = *run.error;
        if (lineOf(text) > 0) text = text.substr(text.find(": ") + 2);
        findings.push_back(
            {line, "the sketch stops " +
                       (run.errorAtMs == 0 ? std::string("as soon as it starts")
                                           : "after " + wholeMs(run.errorAtMs) + " ms") +
                       " with the error \"" + text +
                       "\"; nothing after it runs until the text changes."});
    }
    for (const std::string& name : run.notSimulated) {
        // Keeps the last word of the name. Without a space rfind gives npos, and npos + 1 wraps to
        // 0, which keeps the whole name.
        const std::string plain = name.substr(name.rfind(' ') + 1);
        if (facts.undeclared.count(plain) > 0) continue;
        findings.push_back({useLine(name, useLine(plain, 0)),
                            name + " is not simulated: calls to it do nothing here, so what "
                                   "depends on it will not happen in the simulator."});
    }
    for (const std::string& pin : run.nanPins) {
        auto write = facts.firstWrite.find(pin);
        findings.push_back({write != facts.firstWrite.end() ? write->second : 0,
                            pin + " is driven with NaN (not a number), which no pin can "
                                  "output: look for a 0 / 0 or a variable used before it holds "
                                  "a number in the value written."});
    }
    std::stable_sort(
        findings.begin(), findings.end(),
        [](const SketchFinding& a, const SketchFinding& b) { return a.line < b.line; });

    std::string text = heading + "The sketch compiles and loads";
    text += run.error ? "." : ", and it ran without an error.";
    if (findings.empty()) return text + "\nThe design checks found nothing to change.";
    text += "\n\nWorth a look:";
    for (const SketchFinding& finding : findings) {
        text += "\n- " +
                (finding.line > 0 ? "Line " + std::to_string(finding.line) + ": " : std::string()) +
                finding.text;
    }
    return text;
}

}  // namespace voltaro::backend
