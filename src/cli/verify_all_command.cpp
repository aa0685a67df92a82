/*
 * Grades a folder of project files against one challenge and prints one JSON line per file. The
 * challenge is read before the folder is listed, and each file is then loaded, verified and
 * printed before the next is touched. A file that cannot be loaded becomes a failed line and the
 * run goes on, while an unreadable challenge or folder ends it with status 2.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "challenge_input.h"
#include "cli_common.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* VERIFY_ALL_USAGE =
    "verify-all DIR CHALLENGE.json [--circuit ID_OR_NAME] [--lenient] [--exit-status]";

using Json = nlohmann::ordered_json;

// The project files of DIR (*.json, not in subfolders), by name.
std::optional<std::vector<std::filesystem::path>> projectFilesIn(const std::string& dir) {
    std::error_code error;
    // With an error_code the constructor reports a missing or unreadable folder instead of
    // throwing. An empty folder is no error and gives an empty list.
    std::filesystem::directory_iterator entries(dir, error);
    if (error) return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries) {
        if (entry.path().extension() == ".json" && !entry.is_directory()) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the output lines in the same order
    // between runs.
    std::sort(files.begin(), files.end());
    return files;
}

// One submission: its verification, or why it could not be graded (the reason a single
// verify would have printed).
Json gradeOne(const std::filesystem::path& file, const Challenge& challenge,
              const std::string& circuit) {
    Json line = Json::object();
    line["file"] = file.filename().string();
    std::string reason;
    auto chosen = loadChosenCircuit(file.string(), circuit, reason);
    if (!chosen) {
        // Set here too, because runVerifyAll reads "passed" from every line. The check counts and
        // results are left out.
        line["passed"] = false;
        line["error"] = reason;
        return line;
    }
    const VerificationResult verification = verifyChallenge(challenge, chosen->circuit().circuit);
    std::size_t passedChecks = 0;
    // Each passed check adds 1: two passes out of three give passedChecks 2 and checks 3.
    for (const CheckResult& check : verification.checkResults) passedChecks += check.passed;
    line["passed"] = verification.passed;
    line["passedChecks"] = passedChecks;
    line["checks"] = verification.checkResults.size();
    line["checkResults"] = verificationToJson(verification)["checkResults"];
    return line;
}

int runVerifyAll(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"}, {"lenient", "exit-status"});
    if (parsed.error.empty() && parsed.positional.size() != 2) {
        parsed.error =
            parsed.positional.size() < 2 ? "missing DIR or CHALLENGE.json" : "too many arguments";
    }
    if (!parsed.error.empty()) return usageError("verify-all", VERIFY_ALL_USAGE, parsed.error);
    const std::string& dir = parsed.positional[0];

    auto challenge = readChallengeFile(parsed.positional[1], parsed.has("lenient"));
    if (!challenge) return 2;
    auto files = projectFilesIn(dir);
    if (!files) {
        std::cerr << "voltaro-cli: " << dir << ": cannot read the folder\n";
        return 2;
    }
    bool allPassed = true;
    for (const auto& file : *files) {
        Json line = gradeOne(file, *challenge, parsed.last("circuit").value_or(""));
        allPassed = allPassed && line["passed"].get<bool>();
        printJsonLine(line);
    }
    // Without --exit-status failures still give 0. With it, one failed or unloadable file gives 1,
    // and a folder with no project files gives 0.
    return parsed.has("exit-status") && !allPassed ? 1 : 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("verify-all", VERIFY_ALL_USAGE,
                    "Grades every project file (*.json) of a folder against one challenge, one "
                    "JSON line per file.",
                    runVerifyAll);

}  // namespace voltaro::cli
