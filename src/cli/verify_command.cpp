#include <iostream>

#include "ai/challenge.h"
#include "cli_common.h"
#include "command_registry.h"
#include "model/files/json_reader.h"

namespace voltaro::cli {

namespace {

constexpr const char* VERIFY_USAGE = "verify FILE CHALLENGE.json [--circuit ID_OR_NAME]";

using Json = nlohmann::ordered_json;

Json verificationToJson(const VerificationResult& verification) {
    Json checks = Json::array();
    for (const CheckResult& check : verification.checkResults) {
        Json expectations = Json::array();
        for (const ExpectationResult& result : check.expectationResults) {
            Json entry = Json::object();
            entry["expectation"] = result.expectation.source;
            entry["actual"] = result.actual ? outputNumber(*result.actual) : Json(nullptr);
            entry["passed"] = result.passed;
            expectations.push_back(std::move(entry));
        }
        Json entry = Json::object();
        entry["check"] = check.check.source;
        entry["resolvedAllRefs"] = check.resolvedAllRefs;
        entry["passed"] = check.passed;
        entry["expectationResults"] = std::move(expectations);
        checks.push_back(std::move(entry));
    }
    Json json = Json::object();
    json["passed"] = verification.passed;
    json["checkResults"] = std::move(checks);
    return json;
}

int runVerify(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty() && parsed.positional.size() != 2) {
        parsed.error =
            parsed.positional.size() < 2 ? "missing FILE or CHALLENGE.json" : "too many arguments";
    }
    if (!parsed.error.empty()) return usageError("verify", VERIFY_USAGE, parsed.error);
    const std::string& path = parsed.positional[0];
    const std::string& challengePath = parsed.positional[1];

    auto chosen = openChosenCircuit(path, parsed.last("circuit").value_or(""));
    if (!chosen) return 2;
    auto text = readTextFile(challengePath);
    if (!text) return 2;
    auto json = readJson(*text);
    if (!json) {
        std::cerr << "voltaro-cli: " << challengePath << ": not a JSON file: " << json.error()
                  << "\n";
        return 2;
    }
    // A whole answer of the backend, or the challenge object alone.
    const AiJson* object = &json.value();
    if (auto wrapped = object->find("challenge");
        object->is_object() && wrapped != object->end() && wrapped->is_object()) {
        object = &*wrapped;
    }
    if (auto tooLarge = challengeSizeProblem(*object)) {
        std::cerr << "voltaro-cli: " << challengePath << ": " << *tooLarge << "\n";
        return 2;
    }
    auto challenge = parseChallenge(*object);
    if (!challenge) {
        std::cerr << "voltaro-cli: " << challengePath << ": not a challenge object\n";
        return 2;
    }
    printJsonLine(verificationToJson(verifyChallenge(*challenge, chosen->circuit().circuit)));
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("verify", VERIFY_USAGE, runVerify);

}  // namespace voltaro::cli
