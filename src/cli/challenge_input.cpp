/*
 * Reads a challenge from a JSON file and writes the outcome of its verification back as JSON.
 * Reading goes from text to JSON, unwraps a backend answer, applies the size bounds, runs the
 * strict form check unless lenient is set, and only then parses. The strict check is a tree of
 * small functions that each return the first problem as text, or an empty string when there is
 * none. A where text grows on the way down, so a message names the exact place.
 */
#include "challenge_input.h"

#include <cmath>
#include <initializer_list>
#include <iostream>

#include "ai/wire_format.h"
#include "cli_common.h"
#include "model/files/json_reader.h"
#include "model/parts/catalog.h"

namespace voltaro::cli {

namespace {

using Json = nlohmann::ordered_json;

// The first key of object that is not one of known, as a reason; empty when there is none.
std::string unknownKey(const Json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
    for (const auto& [key, value] : object.items()) {
        bool listed = false;
        for (const char* name : known) listed = listed || key == name;
        if (!listed) return "unknown key \"" + key + "\" in " + where;
    }
    return "";
}

// An absent field is accepted here; only a present value of another type is a problem.
std::string textProblem(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it != object.end() && !it->is_string()) return where + ": " + key + " must be a text";
    return "";
}

// Checks the part reference that expectations and switch settings have in common. Only settings
// pass mustBeSwitch, because they put a part into a closed or open state, while an expectation may
// refer to a part of any known type.
std::string refProblem(const Json& holder, const std::string& where, bool mustBeSwitch) {
    auto ref = holder.find("ref");
    if (ref == holder.end() || !ref->is_object()) return where + ": ref must be an object";
    if (auto problem = unknownKey(*ref, {"type", "occurrence"}, where + ", ref"); !problem.empty())
        return problem;
    auto type = ref->find("type");
    if (type == ref->end() || !type->is_string()) return where + ": ref.type must be a text";
    const std::string key = type->get<std::string>();
    if (!isKnownType(key)) return where + ": unknown part type \"" + key + "\"";
    if (mustBeSwitch && !isClosedBased(key)) {
        return where + ": a part of type \"" + key + "\" is not a switch";
    }
    auto occurrence = ref->find("occurrence");
    // Compares as a double, so 2 and 2.0 both pass, while 0 fails the lower bound and 2.5 differs
    // from its floor, 2. The type test comes first because get<double> throws on a text.
    if (occurrence == ref->end() || !occurrence->is_number() || !(occurrence->get<double>() >= 1) ||
        occurrence->get<double>() != std::floor(occurrence->get<double>())) {
        return where + ": ref.occurrence must be a whole number from 1";
    }
    return "";
}

std::string expectationProblem(const Json& expectation, const std::string& where) {
    if (!expectation.is_object()) return where + " must be an object";
    if (auto problem = unknownKey(
            expectation, {"ref", "metric", "comparator", "thresholdAbs", "description"}, where);
        !problem.empty())
        return problem;
    if (auto problem = refProblem(expectation, where, false); !problem.empty()) return problem;
    auto metric = expectation.find("metric");
    if (metric == expectation.end() || !metric->is_string() ||
        !isChallengeMetric(metric->get<std::string>())) {
        // dump shows the offending value as JSON, so a wrong type such as 5 or null can be told
        // from a misspelt text, which appears in quotes.
        return where + ": unknown metric " +
               (metric == expectation.end() ? std::string("(none)") : metric->dump()) + " (" +
               challengeMetricList() + ")";
    }
    auto comparator = expectation.find("comparator");
    const bool knownComparator = comparator != expectation.end() && comparator->is_string() &&
                                 isChallengeComparator(comparator->get_ref<const std::string&>());
    if (!knownComparator) {
        return where + ": unknown comparator " +
               (comparator == expectation.end() ? std::string("(none)") : comparator->dump()) +
               " (>, <, >= or <=)";
    }
    auto threshold = expectation.find("thresholdAbs");
    if (threshold == expectation.end() || !threshold->is_number()) {
        return where + ": thresholdAbs must be a number";
    }
    return textProblem(expectation, "description", where);
}

std::string settingProblem(const Json& setting, const std::string& where) {
    if (!setting.is_object()) return where + " must be an object";
    if (auto problem = unknownKey(setting, {"ref", "closed"}, where); !problem.empty())
        return problem;
    if (auto problem = refProblem(setting, where, true); !problem.empty()) return problem;
    auto closed = setting.find("closed");
    if (closed == setting.end() || !closed->is_boolean()) {
        return where + ": closed must be true or false";
    }
    return "";
}

// The entries of a list field, each checked; a field that is not a list is a problem.
template <typename Check>
std::string listProblem(const Json& object, const char* key, const std::string& where,
                        const std::string& entryName, Check check) {
    // An absent list passes, so a caller that needs the list must test for it separately, as is
    // done for checks and expectations.
    auto list = object.find(key);
    if (list == object.end()) return "";
    if (!list->is_array()) return where + ": " + key + " must be a list";
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Entries are numbered from 1 and the place is extended at each level. A bad threshold in
        // the second check reads "the challenge, check 2, expectation 1: thresholdAbs must be a
        // number".
        auto problem = check((*list)[i], where + ", " + entryName + " " + std::to_string(i + 1));
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string checkProblem(const Json& check, const std::string& where) {
    if (!check.is_object()) return where + " must be an object";
    if (auto problem = unknownKey(check, {"description", "switchSettings", "expectations"}, where);
        !problem.empty())
        return problem;
    if (auto problem = textProblem(check, "description", where); !problem.empty()) return problem;
    if (auto problem =
            listProblem(check, "switchSettings", where, "switch setting", settingProblem);
        !problem.empty())
        return problem;
    if (auto problem = listProblem(check, "expectations", where, "expectation", expectationProblem);
        !problem.empty())
        return problem;
    // By now expectations is either absent or a list, so empty() can only mean a list without
    // entries. Switch settings, in contrast, may be left out.
    auto expectations = check.find("expectations");
    if (expectations == check.end() || expectations->empty()) return where + " expects nothing";
    return "";
}

}  // namespace

// Returns the first problem found, or an empty string for a challenge that passes. Unknown keys
// are refused at each level, so a misspelt field is reported instead of being ignored.
std::string strictChallengeProblem(const AiJson& challenge) {
    if (!challenge.is_object()) return "not a challenge object";
    if (auto problem = unknownKey(challenge, {"title", "goal", "checks"}, "the challenge");
        !problem.empty())
        return problem;
    for (const char* key : {"title", "goal"}) {
        if (auto problem = textProblem(challenge, key, "the challenge"); !problem.empty())
            return problem;
    }
    auto checks = challenge.find("checks");
    // A value that is not a list gets past this test on purpose: listProblem below reports it as
    // "must be a list", which is more exact than "no checks".
    if (checks == challenge.end() || (checks->is_array() && checks->empty())) {
        return "the challenge has no checks";
    }
    return listProblem(challenge, "checks", "the challenge", "check", checkProblem);
}

std::optional<Challenge> readChallengeFile(const std::string& path, bool lenient) {
    auto text = readTextFile(path);
    if (!text) return std::nullopt;
    auto json = readJson(*text);
    if (!json) {
        std::cerr << "voltaro-cli: " << displayName(path) << ": not a JSON file: " << json.error()
                  << "\n";
        return std::nullopt;
    }
    // A whole answer of the backend, or the challenge object alone.
    const AiJson* object = &json.value();
    // In strict mode the wrapper must hold nothing but the challenge. With a second key beside it,
    // the outer object stays selected and strictChallengeProblem meets "challenge" as an unknown
    // key. Lenient mode unwraps it whatever else is there. On JSON that is not an object, find
    // gives end(), so the lookup before the is_object test does no harm.
    if (auto wrapped = object->find("challenge"); object->is_object() && wrapped != object->end() &&
                                                  wrapped->is_object() &&
                                                  (lenient || object->size() == 1)) {
        // Points into json rather than copying, so json has to stay alive and unchanged until
        // parsing is done.
        object = &*wrapped;
    }
    // Each check is a solve: a challenge past the bounds is refused, however it is read.
    if (auto tooLarge = challengeSizeProblem(*object)) {
        std::cerr << "voltaro-cli: " << displayName(path) << ": " << *tooLarge << "\n";
        return std::nullopt;
    }
    // Lenient skips the form check only; the size bounds above and the parse below still apply.
    if (!lenient) {
        if (auto problem = strictChallengeProblem(*object); !problem.empty()) {
            std::cerr << "voltaro-cli: " << displayName(path) << ": " << problem
                      << " (--lenient grades it anyway)\n";
            return std::nullopt;
        }
    }
    // Still needed after the checks, since in lenient mode nothing before it has refused a value
    // that is not an object.
    auto challenge = parseChallenge(*object);
    if (!challenge) {
        std::cerr << "voltaro-cli: " << displayName(path) << ": not a challenge object\n";
        return std::nullopt;
    }
    return challenge;
}

// Builds the tree from the inside out, moving each finished list into its parent. The verdicts are
// copied from the verification, not worked out again, and the keys appear in the order they are
// assigned because Json is an ordered type.
Json verificationToJson(const VerificationResult& verification) {
    Json checks = Json::array();
    for (const CheckResult& check : verification.checkResults) {
        Json expectations = Json::array();
        for (const ExpectationResult& result : check.expectationResults) {
            Json entry = Json::object();
            entry["expectation"] = result.expectation.source;
            // Null marks an expectation that has no actual value, which keeps it distinct from a
            // measured 0.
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

}  // namespace voltaro::cli
