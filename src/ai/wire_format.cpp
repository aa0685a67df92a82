/*
 * Builds and reads the JSON bodies passed between the client and the AI backend. The requestBody
 * overloads write a request struct as JSON and the matching read functions turn a parsed body back
 * into the struct, so the two must agree on field names and on which fields may be absent.
 * parseRequestObject comes before the readers, which take JSON that is already parsed.
 * validateChallenge and validateReconstruction check a larger structure and build a new object
 * from the fields they know instead of passing the input on. A failed check ends the reading at
 * once and returns a Result with a message saying what was wrong.
 */
#include "ai/wire_format.h"

#include <algorithm>
#include <cctype>

#include <cmath>
#include <map>

#include "model/files/json_reader.h"
#include "model/parts/catalog.h"
#include "model/parts/terminal_layout.h"

namespace voltaro {

namespace {

// Null means the key is absent. A key that holds a JSON null gives a valid pointer, so an optional
// field sent as null is treated as present and fails its type check.
const AiJson* member(const AiJson& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A missing field and one of another type both give nullopt; an empty text is a value, so callers
// that need content must test for it.
std::optional<std::string> textField(const AiJson& object, const char* name) {
    const AiJson* value = member(object, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string needsText(const char* name) {
    return std::string("`") + name + "` must be a text.";
}
std::string needsList(const char* name) {
    return std::string("`") + name + "` must be a list.";
}

// Accepts 2.0 as well as 2. The limit of 1e15 for floats lies below 2^53, where doubles still hold
// whole numbers exactly, and keeps the cast in wholeNumber within range.
bool isWholeNumber(const AiJson& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double number = value.get<double>();
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15;
}

// Call it only after isWholeNumber has accepted the value: casting a NaN or an oversized double to
// long long is undefined.
long long wholeNumber(const AiJson& value) {
    return value.is_number_integer() ? value.get<long long>()
                                     : static_cast<long long>(value.get<double>());
}

// A component reference {type, occurrence}; switchOnly limits it to toggleable switches.
Result<AiJson> readReference(const AiJson& ref, const std::string& where, bool switchOnly) {
    // Callers pass a JSON null when `ref` is missing, so that case is reported here as well.
    if (!ref.is_object()) return Result<AiJson>::failure(where + " `ref` must be an object.");
    auto type = textField(ref, "type");
    if (!type || !isKnownType(*type)) {
        return Result<AiJson>::failure(where + " `ref.type` must be a component type key.");
    }
    if (switchOnly && !isClosedBased(*type)) {
        return Result<AiJson>::failure(where + " `ref.type` \"" + *type +
                                       "\" is not a switch that can be opened and closed.");
    }
    const AiJson* occurrence = member(ref, "occurrence");
    // The order matters: the pointer is tested first, then the kind of number, and only then is it
    // converted. Occurrences count from 1, so 0 is refused.
    if (occurrence == nullptr || !isWholeNumber(*occurrence) || wholeNumber(*occurrence) < 1) {
        return Result<AiJson>::failure(where + " `ref.occurrence` must be a whole number from 1.");
    }
    AiJson out = AiJson::object();
    out["type"] = *type;
    // Writes the integer form, so an occurrence given as 2.0 leaves as 2.
    out["occurrence"] = wholeNumber(*occurrence);
    return Result<AiJson>::success(std::move(out));
}

// Each field is checked before the output is started, so a failure never returns a half-filled
// expectation. `where` is the spoken position, such as "Check 1 expectation 3", and opens each
// message.
Result<AiJson> readExpectation(const AiJson& item, const std::string& where) {
    if (!item.is_object()) return Result<AiJson>::failure(where + " must be an object.");
    // value() throws on anything but an object, which is why the is_object test has to come first.
    auto ref = readReference(item.value("ref", AiJson()), where, false);
    // The failure already carries the position and is handed up unchanged.
    if (!ref) return ref;
    auto metric = textField(item, "metric");
    if (!metric || !isChallengeMetric(*metric)) {
        return Result<AiJson>::failure(where + " `metric` must be " + challengeMetricList() + ".");
    }
    auto comparator = textField(item, "comparator");
    if (!comparator || !isChallengeComparator(*comparator)) {
        return Result<AiJson>::failure(where + " `comparator` must be one of >, <, >=, <=.");
    }
    const AiJson* threshold = member(item, "thresholdAbs");
    // Zero is allowed and negative thresholds are not. The number is later copied as it was given,
    // whole or fractional.
    if (threshold == nullptr || !threshold->is_number() ||
        !std::isfinite(threshold->get<double>()) || threshold->get<double>() < 0) {
        return Result<AiJson>::failure(where + " `thresholdAbs` must be a number of at least 0.");
    }
    auto description = textField(item, "description");
    if (!description) return Result<AiJson>::failure(where + " `description` must be a text.");
    AiJson out = AiJson::object();
    out["ref"] = ref.value();
    out["metric"] = *metric;
    out["comparator"] = *comparator;
    out["thresholdAbs"] = *threshold;
    out["description"] = *description;
    return Result<AiJson>::success(std::move(out));
}

// Both lists must be present but may be empty. Their items are checked one by one and copied in
// order, and the first bad item fails the whole check.
Result<AiJson> readCheck(const AiJson& check, const std::string& where) {
    if (!check.is_object()) return Result<AiJson>::failure(where + " must be an object.");
    auto description = textField(check, "description");
    if (!description) return Result<AiJson>::failure(where + " `description` must be a text.");
    const AiJson* settings = member(check, "switchSettings");
    const AiJson* expectations = member(check, "expectations");
    if (settings == nullptr || !settings->is_array()) {
        return Result<AiJson>::failure(where + " `switchSettings` must be a list.");
    }
    if (expectations == nullptr || !expectations->is_array()) {
        return Result<AiJson>::failure(where + " `expectations` must be a list.");
    }
    AiJson out = AiJson::object();
    out["description"] = *description;
    out["switchSettings"] = AiJson::array();
    for (std::size_t i = 0; i < settings->size(); ++i) {
        // Positions are counted from 1 for the reader: the first setting of the second check is
        // called "Check 2 switch setting 1".
        const std::string at = where + " switch setting " + std::to_string(i + 1);
        const AiJson& setting = (*settings)[i];
        if (!setting.is_object()) return Result<AiJson>::failure(at + " must be an object.");
        // The true argument limits the reference to types that can be opened and closed, since a
        // setting assigns `closed`; expectations accept any known type.
        auto ref = readReference(setting.value("ref", AiJson()), at, true);
        if (!ref) return ref;
        const AiJson* closed = member(setting, "closed");
        if (closed == nullptr || !closed->is_boolean()) {
            return Result<AiJson>::failure(at + " `closed` must be true or false.");
        }
        AiJson outSetting = AiJson::object();
        outSetting["ref"] = ref.value();
        outSetting["closed"] = *closed;
        out["switchSettings"].push_back(std::move(outSetting));
    }
    out["expectations"] = AiJson::array();
    for (std::size_t i = 0; i < expectations->size(); ++i) {
        auto expectation =
            readExpectation((*expectations)[i], where + " expectation " + std::to_string(i + 1));
        if (!expectation) return expectation;
        out["expectations"].push_back(std::move(expectation.value()));
    }
    return Result<AiJson>::success(std::move(out));
}

}  // namespace

bool isChallengeMetric(std::string_view metric) {
    return std::find(CHALLENGE_METRICS.begin(), CHALLENGE_METRICS.end(), metric) !=
           CHALLENGE_METRICS.end();
}

bool isChallengeComparator(std::string_view comparator) {
    return std::find(CHALLENGE_COMPARATORS.begin(), CHALLENGE_COMPARATORS.end(), comparator) !=
           CHALLENGE_COMPARATORS.end();
}

// Builds the list from CHALLENGE_METRICS itself, so the error text follows the array when a metric
// is added.
std::string challengeMetricList() {
    std::string text;
    for (std::size_t i = 0; i < CHALLENGE_METRICS.size(); ++i) {
        // The last name is joined with "or", the others with a comma: three names a, b and c read
        // "a", "b" or "c".
        if (i > 0) text += i + 1 == CHALLENGE_METRICS.size() ? " or " : ", ";
        text += "\"" + std::string(CHALLENGE_METRICS[i]) + "\"";
    }
    return text;
}

AiJson requestBody(const ChatRequest& request) {
    AiJson list = AiJson::array();
    for (const ChatMessage& message : request.messages) {
        AiJson entry = AiJson::object();
        entry["role"] = message.role;
        entry["content"] = message.content;
        list.push_back(std::move(entry));
    }
    AiJson body = AiJson::object();
    body["messages"] = std::move(list);
    body["circuitSummary"] = request.circuitSummary;
    // An empty context is left out of the body. readChatRequest leaves the field empty when the
    // key is absent, so the request survives the round trip.
    if (!request.circuitContext.empty()) body["circuitContext"] = request.circuitContext;
    return body;
}

AiJson requestBody(const DiagnoseRequest& request) {
    AiJson list = AiJson::array();
    for (const FindingText& finding : request.findings) {
        AiJson entry = AiJson::object();
        entry["severity"] = finding.severity;
        entry["message"] = finding.message;
        list.push_back(std::move(entry));
    }
    AiJson body = AiJson::object();
    body["circuitSummary"] = request.circuitSummary;
    body["findings"] = std::move(list);
    // As with the chat context, an empty list is sent as no key at all, which readDiagnoseRequest
    // accepts.
    if (!request.sketches.empty()) {
        AiJson sketches = AiJson::array();
        for (const BoardSketch& sketch : request.sketches) {
            AiJson entry = AiJson::object();
            entry["id"] = sketch.id;
            entry["code"] = sketch.code;
            sketches.push_back(std::move(entry));
        }
        body["sketches"] = std::move(sketches);
    }
    return body;
}

AiJson requestBody(const ReviewRequest& request) {
    AiJson body = AiJson::object();
    body["code"] = request.code;
    return body;
}

AiJson requestBody(const NarrateRequest& request) {
    AiJson body = AiJson::object();
    body["events"] = request.events;
    body["circuitSummary"] = request.circuitSummary;
    return body;
}

AiJson requestBody(const ChallengeRequest& request) {
    AiJson body = AiJson::object();
    // readChallengeRequest trims again and refuses an empty result, so a goal of spaces is sent as
    // an empty text and fails there.
    body["goal"] = trimmed(request.goal);
    body["circuitSummary"] = request.circuitSummary;
    return body;
}

AiJson requestBody(const PhotoRequest& request) {
    AiJson body = AiJson::object();
    // The media type and byte count are not sent; readPhotoRequest works them out from the URL.
    body["imageDataUrl"] = request.imageDataUrl;
    return body;
}

// The field name comes from the endpoint's spec. answerText looks it up the same way, so writer
// and reader must be given the same endpoint.
AiJson textAnswer(Endpoint endpoint, std::string text) {
    AiJson body = AiJson::object();
    body[std::string(endpointSpec(endpoint).answerField)] = std::move(text);
    return body;
}

AiJson challengeAnswer(AiJson challenge) {
    AiJson body = AiJson::object();
    body[std::string(endpointSpec(Endpoint::GenerateChallenge).answerField)] = std::move(challenge);
    return body;
}

std::optional<std::string> answerText(const AiJson& answer, Endpoint endpoint) {
    // The temporary string lives until the end of this statement, and textField returns its own
    // copy, so nothing refers to it afterwards.
    return textField(answer, std::string(endpointSpec(endpoint).answerField).c_str());
}

Result<AiJson> parseRequestObject(std::string_view body) {
    // The endpoint is not known here, so the size limit for photo bodies is passed for every
    // request.
    auto parsed = readJson(body, {MAX_REQUEST_DEPTH, MAX_PHOTO_BODY_BYTES});
    if (!parsed)
        return Result<AiJson>::failure("The body is not readable JSON: " + parsed.error() + ".");
    // Lists, numbers and texts are valid JSON too; stopping them here gives a clearer message than
    // a missing field would.
    if (!parsed->is_object()) return Result<AiJson>::failure("The body must be a JSON object.");
    return parsed;
}

// Fields are checked in a fixed order, messages first, so a body with several mistakes reports
// just the first one.
Result<ChatRequest> readChatRequest(const AiJson& body) {
    ChatRequest request;
    const AiJson* messages = member(body, "messages");
    if (messages == nullptr || !messages->is_array()) {
        return Result<ChatRequest>::failure(needsList("messages"));
    }
    for (const AiJson& message : *messages) {
        if (!message.is_object()) {
            return Result<ChatRequest>::failure("Each message must be an object.");
        }
        auto role = textField(message, "role");
        auto content = textField(message, "content");
        // Only these two roles pass; a "system" message in the list fails the whole request.
        if (!role || (*role != "user" && *role != "assistant")) {
            return Result<ChatRequest>::failure("A message's `role` must be user or assistant.");
        }
        if (!content) return Result<ChatRequest>::failure("A message's `content` must be a text.");
        request.messages.push_back({*role, *content});
    }
    // The empty test must come first, because back() on an empty vector is undefined. User,
    // assistant, user passes; user, assistant does not.
    if (request.messages.empty() || request.messages.back().role != "user") {
        return Result<ChatRequest>::failure("`messages` must end with the user's message.");
    }
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<ChatRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    // Asking for the key separately tells an absent context, which is fine, from one of the wrong
    // type, which is an error.
    if (member(body, "circuitContext") != nullptr) {
        auto context = textField(body, "circuitContext");
        if (!context) return Result<ChatRequest>::failure(needsText("circuitContext"));
        request.circuitContext = *context;
    }
    return Result<ChatRequest>::success(std::move(request));
}

// The severity is accepted as any text, not checked against a set of levels. The findings list may
// be empty but has to be there.
Result<DiagnoseRequest> readDiagnoseRequest(const AiJson& body) {
    DiagnoseRequest request;
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<DiagnoseRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    const AiJson* findings = member(body, "findings");
    if (findings == nullptr || !findings->is_array()) {
        return Result<DiagnoseRequest>::failure(needsList("findings"));
    }
    for (const AiJson& finding : *findings) {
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
    // Absent sketches leave the list empty; a key holding anything but a list is an error.
    if (const AiJson* sketches = member(body, "sketches")) {
        if (!sketches->is_array()) return Result<DiagnoseRequest>::failure(needsList("sketches"));
        for (const AiJson& sketch : *sketches) {
            // An item that is not an object is turned into two missing fields, so it gets the same
            // message as an incomplete sketch.
            auto id = sketch.is_object() ? textField(sketch, "id") : std::nullopt;
            auto code = sketch.is_object() ? textField(sketch, "code") : std::nullopt;
            if (!id || !code) {
                return Result<DiagnoseRequest>::failure(
                    "Each sketch needs an `id` and a `code` text.");
            }
            request.sketches.push_back({*id, *code});
        }
    }
    return Result<DiagnoseRequest>::success(std::move(request));
}

Result<ReviewRequest> readReviewRequest(const AiJson& body) {
    auto code = textField(body, "code");
    // An empty code text passes; only a missing or non-text value fails.
    if (!code) return Result<ReviewRequest>::failure(needsText("code"));
    return Result<ReviewRequest>::success(ReviewRequest{*code});
}

Result<NarrateRequest> readNarrateRequest(const AiJson& body) {
    NarrateRequest request;
    const AiJson* events = member(body, "events");
    // The list is required but may be empty, in which case the request carries just the circuit
    // summary.
    if (events == nullptr || !events->is_array()) {
        return Result<NarrateRequest>::failure(needsList("events"));
    }
    for (const AiJson& event : *events) {
        if (!event.is_string())
            return Result<NarrateRequest>::failure("Each event must be a text.");
        request.events.push_back(event.get<std::string>());
    }
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<NarrateRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    return Result<NarrateRequest>::success(std::move(request));
}

Result<ChallengeRequest> readChallengeRequest(const AiJson& body) {
    auto goal = textField(body, "goal");
    if (!goal) return Result<ChallengeRequest>::failure(needsText("goal"));
    ChallengeRequest request;
    // Trimming comes before the empty test, so a goal made of spaces or line breaks counts as
    // empty.
    request.goal = trimmed(*goal);
    if (request.goal.empty()) return Result<ChallengeRequest>::failure("`goal` is empty.");
    auto summary = textField(body, "circuitSummary");
    if (!summary) return Result<ChallengeRequest>::failure(needsText("circuitSummary"));
    request.circuitSummary = *summary;
    return Result<ChallengeRequest>::success(std::move(request));
}

Result<PhotoRequest> readPhotoRequest(const AiJson& body) {
    auto url = textField(body, "imageDataUrl");
    if (!url) return Result<PhotoRequest>::failure(needsText("imageDataUrl"));
    constexpr std::string_view scheme = "data:";
    constexpr std::string_view marker = ";base64,";
    const auto comma = url->find(',');
    // Looks for the marker ending at the first comma. In "data:image/png;base64,TWE=" the comma is
    // at 21, so the compare starts at 21 + 1 - 8 = 14. The test comma < marker.size() keeps that
    // subtraction from wrapping.
    if (url->rfind(scheme, 0) != 0 || comma == std::string::npos || comma < marker.size() ||
        url->compare(comma + 1 - marker.size(), marker.size(), marker) != 0) {
        return Result<PhotoRequest>::failure("`imageDataUrl` must be a Base64 data URL.");
    }
    PhotoRequest request;
    // The type lies between scheme and marker: 21 + 1 - 8 - 5 = 9 characters, "image/png". The
    // length cannot go below zero, because the marker starts with a semicolon and so cannot
    // overlap "data:".
    request.mediaType = url->substr(scheme.size(), comma + 1 - marker.size() - scheme.size());
    if (request.mediaType.rfind("image/", 0) != 0 || request.mediaType.size() > 127) {
        return Result<PhotoRequest>::failure("`imageDataUrl` must hold an image.");
    }
    // The size is worked out from the text length, without decoding the image. This has to happen
    // before the URL is moved into the request, since the view reads from it.
    auto size = base64DecodedSize(std::string_view(*url).substr(comma + 1));
    if (!size) return Result<PhotoRequest>::failure("`imageDataUrl` is not valid Base64.");
    request.imageBytes = *size;
    request.imageDataUrl = std::move(*url);
    return Result<PhotoRequest>::success(std::move(request));
}

// Checks the alphabet and the padding as well as the length, and returns nullopt for malformed
// text. An empty text is valid and gives 0.
std::optional<std::size_t> base64DecodedSize(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        // A padding sign is accepted only in the last two places, and nothing else may follow one:
        // "TQ==" passes, while "T===" and "TQ=A" fail.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
        } else if (!letter || padding > 0) {
            return std::nullopt;
        }
    }
    // Four characters stand for three bytes, less one for each padding sign: "TWE=" gives 4 / 4 *
    // 3 - 1 = 2.
    return text.size() / 4 * 3 - padding;
}

Result<AiJson> validateChallenge(const AiJson& challenge) {
    if (!challenge.is_object()) return Result<AiJson>::failure("The challenge must be an object.");
    auto title = textField(challenge, "title");
    auto goal = textField(challenge, "goal");
    // A title of spaces is refused, but an accepted one is stored untrimmed. The goal below only
    // has to be a text and may be empty.
    if (!title || trimmed(*title).empty()) {
        return Result<AiJson>::failure("`title` must be a text that is not empty.");
    }
    if (!goal) return Result<AiJson>::failure(needsText("goal"));
    const AiJson* checks = member(challenge, "checks");
    if (checks == nullptr || !checks->is_array() || checks->empty()) {
        return Result<AiJson>::failure("`checks` must be a list of at least one check.");
    }
    AiJson out = AiJson::object();
    out["title"] = *title;
    out["goal"] = *goal;
    out["checks"] = AiJson::array();
    for (std::size_t i = 0; i < checks->size(); ++i) {
        // Check numbers start at 1, and this prefix runs through the messages of nested settings
        // and expectations.
        auto check = readCheck((*checks)[i], "Check " + std::to_string(i + 1));
        if (!check) return check;
        out["checks"].push_back(std::move(check.value()));
    }
    return Result<AiJson>::success(std::move(out));
}

// Stricter than convertReconstruction: one bad connection or a reused id refuses the whole answer
// here, while the converter skips the entry or lets the last id win. Components are read before
// connections because the terminal checks need the counts gathered from them.
Result<AiJson> validateReconstruction(const AiJson& reconstruction) {
    if (!reconstruction.is_object()) {
        return Result<AiJson>::failure("The reconstruction must be an object.");
    }
    const AiJson* components = member(reconstruction, "components");
    const AiJson* connections = member(reconstruction, "connections");
    if (components == nullptr || !components->is_array()) {
        return Result<AiJson>::failure(needsList("components"));
    }
    if (connections == nullptr || !connections->is_array()) {
        return Result<AiJson>::failure(needsList("connections"));
    }
    AiJson out = AiJson::object();
    out["components"] = AiJson::array();
    // component id -> terminals; none for a type outside the catalogue
    std::map<std::string, std::optional<std::size_t>> terminalCounts;
    for (std::size_t i = 0; i < components->size(); ++i) {
        const std::string at = "Component " + std::to_string(i + 1);
        const AiJson& item = (*components)[i];
        if (!item.is_object()) return Result<AiJson>::failure(at + " must be an object.");
        auto id = textField(item, "id");
        auto type = textField(item, "type");
        if (!id || id->empty()) return Result<AiJson>::failure(at + " `id` must be a text.");
        if (!type || type->empty()) {
            return Result<AiJson>::failure(at + " `type` must be a text.");
        }
        // Connections refer to components by id, so a second use would leave it unclear which part
        // is meant.
        if (terminalCounts.count(*id) > 0) {
            return Result<AiJson>::failure(at + " reuses the id \"" + *id + "\".");
        }
        // A part outside the catalogue (a capacitor) is kept for the client, which skips it
        // and its connections with a note, and imports the rest.
        terminalCounts[*id] =
            isKnownType(*type) ? terminalLayout(*type).size() : std::optional<std::size_t>();
        AiJson outItem = AiJson::object();
        outItem["id"] = *id;
        outItem["type"] = *type;
        // Properties are copied whole as long as they form an object; overlayProperties later
        // picks out the keys and value types it accepts.
        if (const AiJson* properties = member(item, "properties")) {
            if (!properties->is_object()) {
                return Result<AiJson>::failure(at + " `properties` must be an object.");
            }
            outItem["properties"] = *properties;
        }
        out["components"].push_back(std::move(outItem));
    }
    out["connections"] = AiJson::array();
    for (std::size_t i = 0; i < connections->size(); ++i) {
        const std::string at = "Connection " + std::to_string(i + 1);
        const AiJson& item = (*connections)[i];
        if (!item.is_object()) return Result<AiJson>::failure(at + " must be an object.");
        AiJson outItem = AiJson::object();
        // Both ends go through the same checks, with the key names telling them apart in the
        // message.
        for (const auto& [idKey, terminalKey] :
             {std::pair{"fromId", "fromTerminal"}, std::pair{"toId", "toTerminal"}}) {
            auto id = textField(item, idKey);
            if (!id || terminalCounts.count(*id) == 0) {
                return Result<AiJson>::failure(at + " `" + idKey +
                                               "` must name a listed component.");
            }
            const AiJson* terminal = member(item, terminalKey);
            // The id was found in the map just above, so this lookup does not insert a new entry.
            const std::optional<std::size_t> known = terminalCounts[*id];
            // Negative values are ruled out before the cast to size_t, which would turn -1 into a
            // huge index. For a type outside the catalogue the count is unknown, so the upper
            // limit is not tested.
            if (terminal == nullptr || !isWholeNumber(*terminal) || wholeNumber(*terminal) < 0 ||
                (known && static_cast<std::size_t>(wholeNumber(*terminal)) >= *known)) {
                const std::size_t count = known.value_or(0);
                return Result<AiJson>::failure(
                    at + " `" + terminalKey + "` must be a terminal of \"" + *id + "\" (" +
                    (count == 0 ? std::string("it has none")
                                : "from 0 to " + std::to_string(count - 1)) +
                    ").");
            }
            outItem[idKey] = *id;
            outItem[terminalKey] = wholeNumber(*terminal);
        }
        // Wire order: fromId, toId, fromTerminal, toTerminal.
        AiJson ordered = AiJson::object();
        for (const char* key : {"fromId", "toId", "fromTerminal", "toTerminal"}) {
            ordered[key] = outItem[key];
        }
        out["connections"].push_back(std::move(ordered));
    }
    if (const AiJson* notes = member(reconstruction, "notes")) {
        if (!notes->is_string()) return Result<AiJson>::failure(needsText("notes"));
        // Empty notes are dropped, so the converter does not add an "AI note:" line with nothing
        // after it.
        if (!notes->get_ref<const std::string&>().empty()) out["notes"] = *notes;
    }
    return Result<AiJson>::success(std::move(out));
}

// errorCode and errorMessage read these same two fields, so the names must change together.
AiJson errorBody(std::string_view code, std::string_view message) {
    AiJson body = AiJson::object();
    body[ERROR_FIELD] = std::string(code);
    body["message"] = std::string(message);
    return body;
}

}  // namespace voltaro

namespace voltaro {

// Nullopt means the body has no error code in text form.
std::optional<std::string> errorCode(const AiJson& body) {
    return textField(body, ERROR_FIELD);
}

std::optional<std::string> errorMessage(const AiJson& body) {
    return textField(body, "message");
}

std::string trimmed(std::string_view text) {
    // isspace is undefined for negative values, so the character is made unsigned first; bytes of
    // non-ASCII text can be negative where char is signed.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // The view was narrowed without copying, and the one copy is made here. Text consisting
    // entirely of spaces gives an empty string.
    return std::string(text);
}

}  // namespace voltaro
