/*
 * Turns JSON request bodies into typed requests, and checks JSON challenges and reconstructions
 * field by field. parseRequestObject comes first for a body; the read functions then take fields
 * from the object it returns. The validate functions build a new object from the fields they know,
 * so other fields are dropped, except inside a component's properties, which are copied whole.
 * Each function stops at the first problem and returns a failure whose text tells the sender what
 * to correct.
 */
#include "backend/wire_format.h"

#include <cmath>
#include <map>

#include "ai/api_client.h"
#include "model/files/json_reader.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro::backend {

namespace {

// The pointer refers into the given object, so it is good only while that object lives unchanged.
// Null means the field is absent; a field holding JSON null gives a pointer to that null.
const Json* member(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A missing field and one of another type both give nullopt, which is why the callers' messages
// say what the field must be and not that it is missing. An empty text is a value and passes.
std::optional<std::string> textField(const Json& object, const char* name) {
    const Json* value = member(object, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string needsText(const char* name) {
    return std::string("`") + name + "` must be a text.";
}
std::string needsList(const char* name) {
    return std::string("`") + name + "` must be a list.";
}

// A whole number written as a float counts too: 2.0 passes, 2.5 does not. Below 1e15 a double
// still holds every whole number exactly and fits a long long, so the cast in wholeNumber loses
// nothing.
bool isWholeNumber(const Json& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double number = value.get<double>();
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15;
}

// Call it only after isWholeNumber: get throws for a value that is not a number, and casting a
// double outside the range of long long is undefined.
long long wholeNumber(const Json& value) {
    return value.is_number_integer() ? value.get<long long>()
                                     : static_cast<long long>(value.get<double>());
}

// A component reference {type, occurrence}; switchOnly limits it to toggleable switches.
Result<Json> readReference(const Json& ref, const std::string& where, bool switchOnly) {
    // Callers pass JSON null when `ref` is missing, so that case ends here as well.
    if (!ref.is_object()) return Result<Json>::failure(where + " `ref` must be an object.");
    auto type = textField(ref, "type");
    if (!type || !isKnownType(*type)) {
        return Result<Json>::failure(where + " `ref.type` must be a component type key.");
    }
    if (switchOnly && !isClosedBased(*type)) {
        return Result<Json>::failure(where + " `ref.type` \"" + *type +
                                     "\" is not a switch that can be opened and closed.");
    }
    const Json* occurrence = member(ref, "occurrence");
    // The order matters: the pointer is tested first, then the kind of number, and only then is
    // the value read.
    if (occurrence == nullptr || !isWholeNumber(*occurrence) || wholeNumber(*occurrence) < 1) {
        return Result<Json>::failure(where + " `ref.occurrence` must be a whole number from 1.");
    }
    Json out = Json::object();
    out["type"] = *type;
    // Stored as an integer, so an occurrence sent as 2.0 leaves as 2.
    out["occurrence"] = wholeNumber(*occurrence);
    return Result<Json>::success(std::move(out));
}

Result<Json> readExpectation(const Json& item, const std::string& where) {
    if (!item.is_object()) return Result<Json>::failure(where + " must be an object.");
    // value() gives null in place of a missing `ref`, and readReference refuses that with its own
    // message. The false lets the expectation name any known type, not only switches.
    auto ref = readReference(item.value("ref", Json()), where, false);
    if (!ref) return ref;
    auto metric = textField(item, "metric");
    if (!metric || (*metric != "current" && *metric != "voltage")) {
        return Result<Json>::failure(where + " `metric` must be \"current\" or \"voltage\".");
    }
    auto comparator = textField(item, "comparator");
    if (!comparator ||
        (*comparator != ">" && *comparator != "<" && *comparator != ">=" && *comparator != "<=")) {
        return Result<Json>::failure(where + " `comparator` must be one of >, <, >=, <=.");
    }
    const Json* threshold = member(item, "thresholdAbs");
    // Zero is allowed; negative and non-finite numbers are not. The kind is tested before
    // get<double>, which would throw on a text.
    if (threshold == nullptr || !threshold->is_number() ||
        !std::isfinite(threshold->get<double>()) || threshold->get<double>() < 0) {
        return Result<Json>::failure(where + " `thresholdAbs` must be a number of at least 0.");
    }
    auto description = textField(item, "description");
    if (!description) return Result<Json>::failure(where + " `description` must be a text.");
    Json out = Json::object();
    out["ref"] = ref.value();
    out["metric"] = *metric;
    out["comparator"] = *comparator;
    // Copies the JSON value itself, so a threshold sent as an integer stays an integer.
    out["thresholdAbs"] = *threshold;
    out["description"] = *description;
    return Result<Json>::success(std::move(out));
}

// `where` grows on the way down, so a failure names its place, as in "Check 2 switch setting 1
// `closed` must be true or false." Both lists must be present, but either may be empty.
Result<Json> readCheck(const Json& check, const std::string& where) {
    if (!check.is_object()) return Result<Json>::failure(where + " must be an object.");
    auto description = textField(check, "description");
    if (!description) return Result<Json>::failure(where + " `description` must be a text.");
    const Json* settings = member(check, "switchSettings");
    const Json* expectations = member(check, "expectations");
    if (settings == nullptr || !settings->is_array()) {
        return Result<Json>::failure(where + " `switchSettings` must be a list.");
    }
    if (expectations == nullptr || !expectations->is_array()) {
        return Result<Json>::failure(where + " `expectations` must be a list.");
    }
    Json out = Json::object();
    out["description"] = *description;
    out["switchSettings"] = Json::array();
    for (std::size_t i = 0; i < settings->size(); ++i) {
        const std::string at = where + " switch setting " + std::to_string(i + 1);
        const Json& setting = (*settings)[i];
        if (!setting.is_object()) return Result<Json>::failure(at + " must be an object.");
        // The true refuses types that cannot be opened and closed, since a setting on them would
        // have nothing to set.
        auto ref = readReference(setting.value("ref", Json()), at, true);
        if (!ref) return ref;
        const Json* closed = member(setting, "closed");
        // Only a JSON boolean will do; 1 or "true" is refused.
        if (closed == nullptr || !closed->is_boolean()) {
            return Result<Json>::failure(at + " `closed` must be true or false.");
        }
        Json outSetting = Json::object();
        outSetting["ref"] = ref.value();
        outSetting["closed"] = *closed;
        out["switchSettings"].push_back(std::move(outSetting));
    }
    out["expectations"] = Json::array();
    for (std::size_t i = 0; i < expectations->size(); ++i) {
        auto expectation =
            readExpectation((*expectations)[i], where + " expectation " + std::to_string(i + 1));
        // Both Results hold Json, so the failure goes up unchanged, with its place already in the
        // text.
        if (!expectation) return expectation;
        out["expectations"].push_back(std::move(expectation.value()));
    }
    return Result<Json>::success(std::move(out));
}

}  // namespace

// The byte limit is the one for photo bodies whatever the request, because this function is not
// told which kind it is reading.
Result<Json> parseRequestObject(std::string_view body) {
    auto parsed = readJson(body, {MAX_REQUEST_DEPTH, MAX_PHOTO_BODY_BYTES});
    if (!parsed)
        return Result<Json>::failure("The body is not readable JSON: " + parsed.error() + ".");
    // A bare list or number is valid JSON too, but the readers look fields up by name and need an
    // object.
    if (!parsed->is_object()) return Result<Json>::failure("The body must be a JSON object.");
    return parsed;
}

Result<ChatRequest> readChatRequest(const Json& body) {
    ChatRequest request;
    const Json* messages = member(body, "messages");
    if (messages == nullptr || !messages->is_array()) {
        return Result<ChatRequest>::failure(needsList("messages"));
    }
    // Messages keep their order, which the check on the last one depends on.
    for (const Json& message : *messages) {
        if (!message.is_object()) {
            return Result<ChatRequest>::failure("Each message must be an object.");
        }
        auto role = textField(message, "role");
        auto content = textField(message, "content");
        // A role other than these two, such as "system", fails the whole request; the message is
        // not skipped.
        if (!role || (*role != "user" && *role != "assistant")) {
            return Result<ChatRequest>::failure("A message's `role` must be user or assistant.");
        }
        if (!content) return Result<ChatRequest>::failure("A message's `content` must be a text.");
        request.messages.push_back({*role, *content});
    }
    // The empty test comes first because back() on an empty vector is undefined. A conversation
    // that ends with the assistant has no question left to answer.
    if (request.messages.empty() || request.messages.back().role != "user") {
        return Result<ChatRequest>::failure("`messages` must end with the user's message.");
    }
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<ChatRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    return Result<ChatRequest>::success(std::move(request));
}

// An empty list of findings passes, and a severity may be any text: only the types are checked
// here.
Result<DiagnoseRequest> readDiagnoseRequest(const Json& body) {
    DiagnoseRequest request;
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<DiagnoseRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    const Json* findings = member(body, "findings");
    if (findings == nullptr || !findings->is_array()) {
        return Result<DiagnoseRequest>::failure(needsList("findings"));
    }
    for (const Json& finding : *findings) {
        if (!finding.is_object()) {
            return Result<DiagnoseRequest>::failure("Each finding must be an object.");
        }
        auto severity = textField(finding, "severity");
        auto message = textField(finding, "message");
        if (!severity || !message) {
            return Result<DiagnoseRequest>::failure(
                "A finding needs a `severity` and a `message` text.");
        }
        request.findings.push_back({*severity, *message});
    }
    return Result<DiagnoseRequest>::success(std::move(request));
}

// Empty code passes; reviewSketch has a reply of its own for a blank sketch.
Result<ReviewRequest> readReviewRequest(const Json& body) {
    auto code = textField(body, "code");
    if (!code) return Result<ReviewRequest>::failure(needsText("code"));
    return Result<ReviewRequest>::success(ReviewRequest{*code});
}

// The events may be an empty list, but one entry that is not a text fails the whole request.
Result<NarrateRequest> readNarrateRequest(const Json& body) {
    NarrateRequest request;
    const Json* events = member(body, "events");
    if (events == nullptr || !events->is_array()) {
        return Result<NarrateRequest>::failure(needsList("events"));
    }
    for (const Json& event : *events) {
        if (!event.is_string())
            return Result<NarrateRequest>::failure("Each event must be a text.");
        request.events.push_back(event.get<std::string>());
    }
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<NarrateRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    return Result<NarrateRequest>::success(std::move(request));
}

Result<ChallengeRequest> readChallengeRequest(const Json& body) {
    auto goal = textField(body, "goal");
    if (!goal) return Result<ChallengeRequest>::failure(needsText("goal"));
    ChallengeRequest request;
    // Trimmed before the empty test, so a goal of blanks alone is refused, and it is the trimmed
    // text that goes into the request.
    request.goal = trimmed(*goal);
    if (request.goal.empty()) return Result<ChallengeRequest>::failure("`goal` is empty.");
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<ChallengeRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    return Result<ChallengeRequest>::success(std::move(request));
}

// Traced on "data:image/png;base64,QUJD": the comma is at 21 and the marker of 8 characters starts
// at 14, so the media type is the 9 characters from 5, image/png. The 4 characters after the comma
// stand for 3 bytes.
Result<PhotoRequest> readPhotoRequest(const Json& body) {
    auto url = textField(body, "imageDataUrl");
    if (!url) return Result<PhotoRequest>::failure(needsText("imageDataUrl"));
    constexpr std::string_view scheme = "data:";
    constexpr std::string_view marker = ";base64,";
    const auto comma = url->find(',');
    // A comma before position 8 leaves no room for the marker, and testing that first keeps the
    // subtraction in compare from wrapping. As the text starts with "data:" and the marker with
    // ';', the marker cannot begin before 5, so the length of the media type below cannot wrap
    // either.
    if (url->rfind(scheme, 0) != 0 || comma == std::string::npos || comma < marker.size() ||
        url->compare(comma + 1 - marker.size(), marker.size(), marker) != 0) {
        return Result<PhotoRequest>::failure("`imageDataUrl` must be a Base64 data URL.");
    }
    PhotoRequest request;
    request.mediaType = url->substr(scheme.size(), comma + 1 - marker.size() - scheme.size());
    // An empty media type, as in "data:;base64,", gets this far and is refused here.
    if (request.mediaType.rfind("image/", 0) != 0 || request.mediaType.size() > 127) {
        return Result<PhotoRequest>::failure("`imageDataUrl` must hold an image.");
    }
    // The string_view avoids copying the image text; only its size is worked out, nothing is
    // decoded.
    auto size = base64DecodedSize(std::string_view(*url).substr(comma + 1));
    if (!size) return Result<PhotoRequest>::failure("`imageDataUrl` is not valid Base64.");
    request.imageBytes = *size;
    // Moved last, because the steps above still read from url.
    request.imageDataUrl = std::move(*url);
    return Result<PhotoRequest>::success(std::move(request));
}

// Checks the whole text and counts the bytes it stands for without decoding it. "QUI=" gives 4 / 4
// * 3 - 1 = 2, and an empty text gives 0.
std::optional<std::size_t> base64DecodedSize(std::string_view text) {
    // Text with its padding left off is refused; the sum at the end needs whole groups of four.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' may stand only in the last two places. Once one has been seen, a letter after it is
        // refused too, so "AB=C" fails while "AB==" passes.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
        } else if (!letter || padding > 0) {
            return std::nullopt;
        }
    }
    // Dividing first keeps the product below the length of the text, so it cannot overflow.
    return text.size() / 4 * 3 - padding;
}

Result<Json> validateChallenge(const Json& challenge) {
    if (!challenge.is_object()) return Result<Json>::failure("The challenge must be an object.");
    auto title = textField(challenge, "title");
    auto goal = textField(challenge, "goal");
    // Trimming is for the test alone: the title is stored as it came. The goal, unlike the title,
    // may be empty.
    if (!title || trimmed(*title).empty()) {
        return Result<Json>::failure("`title` must be a text that is not empty.");
    }
    if (!goal) return Result<Json>::failure(needsText("goal"));
    const Json* checks = member(challenge, "checks");
    if (checks == nullptr || !checks->is_array() || checks->empty()) {
        return Result<Json>::failure("`checks` must be a list of at least one check.");
    }
    Json out = Json::object();
    out["title"] = *title;
    out["goal"] = *goal;
    out["checks"] = Json::array();
    for (std::size_t i = 0; i < checks->size(); ++i) {
        auto check = readCheck((*checks)[i], "Check " + std::to_string(i + 1));
        // One bad check fails the whole challenge; the good ones are not returned on their own.
        if (!check) return check;
        out["checks"].push_back(std::move(check.value()));
    }
    return Result<Json>::success(std::move(out));
}

// Components are read before connections because each connection is checked against the ids and
// terminal counts gathered from them. The order of the two fields in the JSON makes no difference.
Result<Json> validateReconstruction(const Json& reconstruction) {
    if (!reconstruction.is_object()) {
        return Result<Json>::failure("The reconstruction must be an object.");
    }
    const Json* components = member(reconstruction, "components");
    const Json* connections = member(reconstruction, "connections");
    if (components == nullptr || !components->is_array()) {
        return Result<Json>::failure(needsList("components"));
    }
    if (connections == nullptr || !connections->is_array()) {
        return Result<Json>::failure(needsList("connections"));
    }
    Json out = Json::object();
    out["components"] = Json::array();
    std::map<std::string, std::size_t> terminalCounts;  // component id -> terminals
    for (std::size_t i = 0; i < components->size(); ++i) {
        const std::string at = "Component " + std::to_string(i + 1);
        const Json& item = (*components)[i];
        if (!item.is_object()) return Result<Json>::failure(at + " must be an object.");
        auto id = textField(item, "id");
        auto type = textField(item, "type");
        if (!id || id->empty()) return Result<Json>::failure(at + " `id` must be a text.");
        if (!type || !isKnownType(*type)) {
            return Result<Json>::failure(at + " `type` must be a component type key.");
        }
        // Tested before the count is stored, since the assignment below would overwrite the first
        // part's entry, and a connection could no longer tell the two parts apart.
        if (terminalCounts.count(*id) > 0) {
            return Result<Json>::failure(at + " reuses the id \"" + *id + "\".");
        }
        terminalCounts[*id] = terminalLayout(*type).size();
        Json outItem = Json::object();
        outItem["id"] = *id;
        outItem["type"] = *type;
        // Optional. Only its being an object is checked; its entries are copied as they come.
        if (const Json* properties = member(item, "properties")) {
            if (!properties->is_object()) {
                return Result<Json>::failure(at + " `properties` must be an object.");
            }
            outItem["properties"] = *properties;
        }
        out["components"].push_back(std::move(outItem));
    }
    out["connections"] = Json::array();
    for (std::size_t i = 0; i < connections->size(); ++i) {
        const std::string at = "Connection " + std::to_string(i + 1);
        const Json& item = (*connections)[i];
        if (!item.is_object()) return Result<Json>::failure(at + " must be an object.");
        Json outItem = Json::object();
        // Runs once for each end of the connection, with the id first because it decides which
        // terminals exist.
        for (const auto& [idKey, terminalKey] :
             {std::pair{"fromId", "fromTerminal"}, std::pair{"toId", "toTerminal"}}) {
            auto id = textField(item, idKey);
            // count() does not add anything, whereas terminalCounts[*id] would insert an unknown
            // id with 0 terminals. After this test the lookups below find an existing entry.
            if (!id || terminalCounts.count(*id) == 0) {
                return Result<Json>::failure(at + " `" + idKey + "` must name a listed component.");
            }
            const Json* terminal = member(item, terminalKey);
            // A part with two terminals accepts 0 and 1; for 2 the message says "from 0 to 1". The
            // tests run from left to right, so the value is read only once it is known to be
            // whole.
            if (terminal == nullptr || !isWholeNumber(*terminal) || wholeNumber(*terminal) < 0 ||
                static_cast<std::size_t>(wholeNumber(*terminal)) >= terminalCounts[*id]) {
                const std::size_t count = terminalCounts[*id];
                return Result<Json>::failure(
                    at + " `" + terminalKey + "` must be a terminal of \"" + *id + "\" (" +
                    (count == 0 ? std::string("it has none")
                                : "from 0 to " + std::to_string(count - 1)) +
                    ").");
            }
            outItem[idKey] = *id;
            outItem[terminalKey] = wholeNumber(*terminal);
        }
        // Wire order: fromId, toId, fromTerminal, toTerminal.
        Json ordered = Json::object();
        // The loop above fills one end at a time, fromId then fromTerminal, so the fields are
        // copied over in the order wanted. That shows in the output only if Json keeps the order
        // of insertion.
        for (const char* key : {"fromId", "toId", "fromTerminal", "toTerminal"}) {
            ordered[key] = outItem[key];
        }
        out["connections"].push_back(std::move(ordered));
    }
    if (const Json* notes = member(reconstruction, "notes")) {
        if (!notes->is_string()) return Result<Json>::failure(needsText("notes"));
        // Empty notes are left out, so the result holds either a text worth showing or no `notes`
        // field. get_ref looks at the text without copying it.
        if (!notes->get_ref<const std::string&>().empty()) out["notes"] = *notes;
    }
    return Result<Json>::success(std::move(out));
}

// Both views are copied into strings, so the body does not depend on the caller's text afterwards.
Json errorBody(std::string_view code, std::string_view message) {
    Json body = Json::object();
    body["error"] = std::string(code);
    body["message"] = std::string(message);
    return body;
}

}  // namespace voltaro::backend
