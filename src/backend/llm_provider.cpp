/*
 * Answers requests by asking a chat-completions server over HTTP. The public methods build the
 * messages and pass them to text for prose or to structured for JSON that must be validated; both
 * send them through complete, which sorts each outcome into a Completion kind. Findings, reviews
 * and narration then go through orOffline, which puts the simulator's own answer in place of a
 * failed one. The attempts for one request share a deadline, so a retry gets only the time that is
 * left. complete blocks its thread in a local event loop until the reply has finished.
 */
#include "backend/llm_provider.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "backend/offline_answers.h"
#include "backend/prompts.h"
#include "model/files/json_reader.h"
#include "model/parts/catalog.h"

namespace voltaro::backend {

namespace {

// A model server's answer is read whole; more than this is not an answer to our prompts.
constexpr qint64 MAX_ANSWER_BYTES = 4'000'000;
// What of a refused answer goes back to the model with the request to try again.
constexpr std::size_t MAX_ECHOED_ANSWER_CHARS = 4000;

// Bytes that are not valid UTF-8 become replacement characters; by default dump would throw on
// them.
std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// content is a plain string for text, or an array of parts when a picture goes with it.
Json message(const char* role, Json content) {
    Json out = Json::object();
    out["role"] = role;
    out["content"] = std::move(content);
    return out;
}

// What came of one model request; content is filled only for Ok. Rejected is kept apart from
// Unavailable because structured can try again without the schema. Invalid means an answer came
// but was too large or held no message text.
struct Completion {
    enum class Kind { Ok, Unavailable, RateLimited, Rejected, Invalid };
    Kind kind = Kind::Invalid;
    std::string content;
};

// Used when no HTTP status arrived. An error without its own words keeps its Qt number, so the log
// still tells which it was.
std::string networkReason(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return "connection refused";
        case QNetworkReply::HostNotFoundError:
            return "host not found";
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return "no answer in time";
        case QNetworkReply::RemoteHostClosedError:
            return "connection closed";
        case QNetworkReply::SslHandshakeFailedError:
            return "TLS handshake failed";
        default:
            return "network error " + std::to_string(static_cast<int>(error));
    }
}

// The JSON object inside a model's text: bare, or in a ``` fence, or amid words.
std::optional<Json> jsonInside(const std::string& content) {
    // Takes everything from the first opening brace to the last closing one: Sure: {"a":1} Done.
    // gives {"a":1}. Text with two separate objects yields a span that does not parse, and so
    // nothing.
    const auto first = content.find('{');
    const auto last = content.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first) return {};
    auto parsed = parseRequestObject(std::string_view(content).substr(first, last - first + 1));
    if (!parsed) return {};
    return parsed.value();
}

// Lists the part types straight from the catalogue, so a type added there reaches the schema
// without a change here. With switchesOnly, only the types that can be open or closed are listed.
Json typeEnum(bool switchesOnly) {
    Json types = Json::array();
    for (const ComponentCategory& category : COMPONENT_CATEGORIES) {
        for (const std::string& type : category.types) {
            if (!switchesOnly || isClosedBased(type)) types.push_back(type);
        }
    }
    Json schema = Json::object();
    schema["type"] = "string";
    schema["enum"] = std::move(types);
    return schema;
}

// Marks each property as required; a caller with optional ones replaces "required" afterwards.
Json objectSchema(Json properties) {
    Json schema = Json::object();
    schema["type"] = "object";
    Json required = Json::array();
    // The names are collected before properties is moved from on the next line.
    for (const auto& item : properties.items()) required.push_back(item.key());
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    return schema;
}

Json listSchema(Json items) {
    Json schema = Json::object();
    schema["type"] = "array";
    schema["items"] = std::move(items);
    return schema;
}

Json simpleSchema(const char* type) {
    Json schema = Json::object();
    schema["type"] = type;
    return schema;
}

// Points at a part by its type and a count that starts at 1, so the schema does not allow 0.
Json referenceSchema(bool switchesOnly) {
    Json occurrence = simpleSchema("integer");
    occurrence["minimum"] = 1;
    return objectSchema(Json{{"type", typeEnum(switchesOnly)}, {"occurrence", occurrence}});
}

// Metrics and comparators come from the same constants as the wire format's names, which keeps the
// two in step. Switch settings may refer only to parts that open and close, expectations to a part
// of any type.
Json challengeSchema() {
    Json metric = simpleSchema("string");
    metric["enum"] = Json::array();
    for (std::string_view name : CHALLENGE_METRICS) metric["enum"].push_back(name);
    Json comparator = simpleSchema("string");
    comparator["enum"] = Json::array();
    for (std::string_view name : CHALLENGE_COMPARATORS) comparator["enum"].push_back(name);
    Json setting =
        objectSchema(Json{{"ref", referenceSchema(true)}, {"closed", simpleSchema("boolean")}});
    Json expectation = objectSchema(Json{{"ref", referenceSchema(false)},
                                         {"metric", metric},
                                         {"comparator", comparator},
                                         {"thresholdAbs", simpleSchema("number")},
                                         {"description", simpleSchema("string")}});
    Json check = objectSchema(Json{{"description", simpleSchema("string")},
                                   {"switchSettings", listSchema(setting)},
                                   {"expectations", listSchema(expectation)}});
    return objectSchema(Json{{"title", simpleSchema("string")},
                             {"goal", simpleSchema("string")},
                             {"checks", listSchema(check)}});
}

Json reconstructionSchema() {
    // Made from an empty object so that its required list is empty. The four properties filled in
    // next therefore stay optional, as a part rarely has all of them.
    Json properties = objectSchema(Json::object());
    properties["properties"] = Json{{"resistance", simpleSchema("number")},
                                    {"voltage", simpleSchema("number")},
                                    {"closed", simpleSchema("boolean")},
                                    {"color", simpleSchema("string")}};
    Json component = objectSchema(Json{
        {"id", simpleSchema("string")}, {"type", typeEnum(false)}, {"properties", properties}});
    // Replaces the full list objectSchema made: a component may come without properties.
    component["required"] = Json::array({"id", "type"});
    Json terminal = simpleSchema("integer");
    // Terminals count from 0, unlike the occurrence in referenceSchema.
    terminal["minimum"] = 0;
    Json connection = objectSchema(Json{{"fromId", simpleSchema("string")},
                                        {"toId", simpleSchema("string")},
                                        {"fromTerminal", terminal},
                                        {"toTerminal", terminal}});
    Json schema = objectSchema(Json{{"components", listSchema(component)},
                                    {"connections", listSchema(connection)},
                                    {"notes", simpleSchema("string")}});
    schema["required"] = Json::array({"components", "connections"});
    return schema;
}

// Wraps a schema in the envelope that the response_format field of a chat-completions request
// expects.
Json responseFormat(const char* name, Json schema) {
    Json format = Json::object();
    format["type"] = "json_schema";
    format["json_schema"] = Json{{"name", name}, {"schema", std::move(schema)}};
    return format;
}

using Validator = std::function<Result<Json>(const Json& answer)>;

// Holds only settings that do not change after construction, and each request makes its own
// network objects, so calls on different threads share no changing state here. The log sink is the
// exception: it may be called from several threads at once.
class LlmProvider final : public AiProvider {
  public:
    LlmProvider(LlmSettings settings, LogSink log)
        : settings_(std::move(settings)),
          url_(chatCompletionsUrl(settings_.url)),
          log_(std::move(log)) {}

    std::string name() const override { return "llm"; }

    // The system prompt goes first and the conversation follows in its given order. There is no
    // offline answer for chat, so a failure reaches the caller as it is.
    AiAnswer chat(const ChatRequest& request) const override {
        Json messages = Json::array({message("system", chatPrompt(request))});
        for (const ChatMessage& item : request.messages) {
            messages.push_back(message(item.role.c_str(), item.content));
        }
        return text(std::move(messages), Endpoint::Chat);
    }

    AiAnswer diagnose(const DiagnoseRequest& request) const override {
        // The offline explanation is passed as a function, so it is worked out only when the
        // model's answer has failed.
        return orOffline(text(Json::array({message("system", diagnosePrompt(request)),
                                           message("user", "Explain these findings.")}),
                              Endpoint::Diagnose),
                         Endpoint::Diagnose, [&] { return explainFindings(request); });
    }

    AiAnswer reviewCode(const ReviewRequest& request) const override {
        return orOffline(text(Json::array({message("system", reviewPrompt(request)),
                                           message("user", "Review my sketch.")}),
                              Endpoint::ReviewCode),
                         Endpoint::ReviewCode, [&] { return reviewSketch(request.code); });
    }

    AiAnswer narrate(const NarrateRequest& request) const override {
        return orOffline(text(Json::array({message("system", narratePrompt(request)),
                                           message("user", "Narrate these changes.")}),
                              Endpoint::Narrate),
                         Endpoint::Narrate, [&] { return narrateEvents(request.events); });
    }

    AiAnswer generateChallenge(const ChallengeRequest& request) const override {
        // Built once, on the first call, and shared by later ones; it does not depend on the
        // request.
        static const Json format = responseFormat("challenge", challengeSchema());
        Json messages = Json::array({message("system", challengePrompt(request)),
                                     message("user", "Write the challenge as JSON.")});
        return structured(std::move(messages), format, [](const Json& answer) {
            // Some models wrap the object in the answer's own field.
            auto inner = answer.find("challenge");
            // Takes the inner object only when "challenge" holds one; otherwise the whole answer
            // is validated and the reason for a refusal refers to that.
            auto checked =
                validateChallenge(inner != answer.end() && inner->is_object() ? *inner : answer);
            if (!checked) return checked;
            // The answer's own field is added after the check, so the result has the same shape
            // whether or not the model wrapped it.
            return Result<Json>::success(challengeAnswer(std::move(checked.value())));
        });
    }

    AiAnswer reconstructCircuit(const PhotoRequest& request) const override {
        static const Json format = responseFormat("reconstruction", reconstructionSchema());
        Json image = Json::object();
        image["type"] = "image_url";
        // The photo travels inside the request as a data URL, so the model server has nothing to
        // fetch.
        image["image_url"] = Json{{"url", request.imageDataUrl}};
        Json words = Json::object();
        words["type"] = "text";
        words["text"] = "Rebuild the circuit in this photo as JSON.";
        Json messages = Json::array(
            {message("system", photoPrompt()), message("user", Json::array({words, image}))});
        return structured(std::move(messages), format, validateReconstruction);
    }

  private:
    // One model request, bounded by the model's own time limit and by what is left of the
    // backend request's deadline, whichever ends first: a server that trickles bytes does
    // not hold it longer.
    Completion complete(const Json& messages, const Json* format,
                        const QDeadlineTimer& deadline) const {
        // With a time limit of 60000 ms and 20000 ms left before the deadline, the budget is
        // 20000.
        const qint64 budget = std::min<qint64>(settings_.timeoutMs, deadline.remainingTime());
        if (budget <= 0) {
            log("llm: no time left for another model request");
            return {Completion::Kind::Unavailable, {}};
        }
        Json body = Json::object();
        // An empty model name is left out altogether instead of being sent as an empty string.
        if (!settings_.model.empty()) body["model"] = settings_.model;
        body["messages"] = messages;
        // The reply is parsed below as one JSON document, which a streamed answer would not be.
        body["stream"] = false;
        if (format != nullptr) body["response_format"] = *format;

        // Made for each request because a network manager belongs to the thread that creates it,
        // and this may run on different threads.
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(QString::fromStdString(url_))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!settings_.apiKey.empty()) {
            request.setRawHeader("Authorization", QByteArray("Bearer ") +
                                                      QByteArray::fromStdString(settings_.apiKey));
        }
        // A redirect would carry the key to an address nobody configured.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.post(request, QByteArray::fromStdString(dumped(body)));
        QEventLoop loop;
        bool tooLarge = false;
        bool timedOut = false;
        // The reply is the timer's context, so the callback cannot run once the reply is gone. The
        // flag is set before abort, because abort emits finished, and it tells our own time limit
        // from other network errors.
        QTimer::singleShot(std::chrono::milliseconds(budget), reply, [&timedOut, reply]() {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [&tooLarge, reply](qint64 received, qint64) {
                             // Checked as the bytes come in, so an oversized answer is cut off
                             // early instead of being held whole. The flag keeps abort from being
                             // called a second time.
                             if (received > MAX_ANSWER_BYTES && !tooLarge) {
                                 tooLarge = true;
                                 reply->abort();
                             }
                         });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Returns when the reply has finished, which an abort also brings about, so both limits
        // end the wait.
        loop.exec();
        // Deletion waits for an event loop to run, so the reply can still be read below.
        reply->deleteLater();

        // Without an HTTP answer the attribute is empty and converts to 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Our own two limits are looked at before the status: an aborted reply may already carry a
        // 200 from its header and would pass as complete.
        if (tooLarge) {
            log("llm: the model server's answer was larger than " +
                std::to_string(MAX_ANSWER_BYTES) + " bytes");
            return {Completion::Kind::Invalid, {}};
        }
        if (timedOut) {
            log("llm: no answer from the model server within " + std::to_string(budget) + " ms");
            return {Completion::Kind::Unavailable, {}};
        }
        if (status == 0) {
            log("llm: model server unreachable (" + networkReason(reply->error()) + ")");
            return {Completion::Kind::Unavailable, {}};
        }
        if (status == 429) {
            log("llm: model server answered HTTP 429");
            return {Completion::Kind::RateLimited, {}};
        }
        // Redirects land here too, since they are not followed. Only 400 counts as Rejected, the
        // sign that the server may not know the schema format.
        if (status < 200 || status > 299) {
            log("llm: model server answered HTTP " + std::to_string(status));
            return {status == 400 ? Completion::Kind::Rejected : Completion::Kind::Unavailable, {}};
        }
        const QByteArray data = reply->readAll();
        auto read = readJson(std::string_view(data.constData(), data.size()));
        // Text that is not JSON becomes a null value, which fails the object check and ends as
        // Invalid.
        const Json answer = read ? std::move(read.value()) : Json();
        if (answer.is_object()) {
            auto choices = answer.find("choices");
            // Each level down to choices[0].message.content is checked for its type first, so an
            // unexpected shape ends as Invalid and not as an exception.
            if (choices != answer.end() && choices->is_array() && !choices->empty() &&
                (*choices)[0].is_object()) {
                const Json& first = (*choices)[0];
                auto reply_message = first.find("message");
                if (reply_message != first.end() && reply_message->is_object()) {
                    auto content = reply_message->find("content");
                    if (content != reply_message->end() && content->is_string()) {
                        return {Completion::Kind::Ok, content->get<std::string>()};
                    }
                }
            }
        }
        log("llm: the model server's answer holds no message text");
        return {Completion::Kind::Invalid, {}};
    }

    // Empty for Ok and Invalid, which leaves the caller free to judge the text or ask again. The
    // other kinds end the request at once, since neither caller repeats a request after them.
    static std::optional<AiAnswer> failureOf(const Completion& completion) {
        switch (completion.kind) {
            case Completion::Kind::Unavailable:
            case Completion::Kind::Rejected:
                return AiAnswer::failure(503, AI_UNAVAILABLE,
                                         "The model server could not be reached or refused the "
                                         "request.");
            case Completion::Kind::RateLimited:
                return AiAnswer::failure(429, RATE_LIMITED, "The model server asks to slow down.");
            default:
                return std::nullopt;
        }
    }

    static AiAnswer invalid() {
        return AiAnswer::failure(502, AI_INVALID_RESPONSE,
                                 "The model's answer could not be understood.");
    }

    // A text answer; an empty one is asked for once more.
    AiAnswer text(const Json& messages, Endpoint endpoint) const {
        // Started once, outside the loop, so the second attempt cannot double the time a client
        // waits.
        const QDeadlineTimer deadline(BACKEND_REQUEST_DEADLINE_MS);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Completion completion = complete(messages, nullptr, deadline);
            if (auto failure = failureOf(completion)) return *failure;
            // An answer of nothing but spaces and line breaks counts as empty. The second attempt
            // sends the same messages again.
            if (completion.kind == Completion::Kind::Ok &&
                completion.content.find_first_not_of(" \t\r\n") != std::string::npos) {
                return AiAnswer::ok(textAnswer(endpoint, completion.content));
            }
        }
        return invalid();
    }

    // A JSON answer checked by the validator; one that fails goes back to the model with the
    // reason, once. A server that does not take the schema is asked again without it.
    AiAnswer structured(Json messages, const Json& format, const Validator& validate) const {
        const QDeadlineTimer deadline(BACKEND_REQUEST_DEADLINE_MS);
        bool withSchema = true;
        // The counter rises only after a completion that was not a failure, so dropping the schema
        // costs no attempt. That happens at most once, which limits the whole to three model
        // requests.
        for (int attempt = 0; attempt < 2;) {
            Completion completion = complete(messages, withSchema ? &format : nullptr, deadline);
            if (completion.kind == Completion::Kind::Rejected && withSchema) {
                // Stays off for the second attempt as well. A 400 that comes without the schema is
                // a real failure and ends below as a 503.
                withSchema = false;
                continue;
            }
            if (auto failure = failureOf(completion)) return *failure;
            ++attempt;
            // There is no text to send back here, so the next attempt repeats the messages
            // unchanged.
            if (completion.kind != Completion::Kind::Ok) continue;
            // Stands when jsonInside finds nothing; otherwise the validator's own reason replaces
            // it. Either one goes to the log and back to the model.
            std::string reason = "it is not one JSON object";
            if (auto parsed = jsonInside(completion.content)) {
                auto checked = validate(*parsed);
                if (checked) return AiAnswer::ok(std::move(checked.value()));
                reason = checked.error();
            }
            log("llm: the model's JSON answer was refused (attempt " + std::to_string(attempt) +
                "): " + reason);
            // The refused answer goes in under the assistant's role, so the correction that
            // follows has something to refer to. The cut counts bytes and may split a character,
            // which dumped then replaces.
            messages.push_back(
                message("assistant", completion.content.substr(0, MAX_ECHOED_ANSWER_CHARS)));
            messages.push_back(
                message("user", "That answer cannot be used: " + reason +
                                    " Answer again with only the corrected JSON object."));
        }
        return invalid();
    }

    // When the model is down or its answer cannot be used, the simulator's own answer, said
    // to be one; a rate limit is the model server's answer and is passed on.
    AiAnswer orOffline(AiAnswer answer, Endpoint endpoint,
                       const std::function<std::string()>& offline) const {
        // The decision rests on the error code in the body: only the two codes below set why. A
        // rate limit leaves it null, so that answer is returned untouched, as is one with status
        // 200.
        const auto code = errorCode(answer.body);
        const char* why = nullptr;
        if (code == AI_UNAVAILABLE) why = "could not be reached";
        if (code == AI_INVALID_RESPONSE) why = "gave an answer that could not be used";
        if (answer.status == 200 || why == nullptr) return answer;
        log("llm: answered " + std::string(endpointSpec(endpoint).path) + " offline instead");
        // A narration gets a short note in brackets on the same line; the other answers get a full
        // sentence and a blank line before the text.
        const std::string mark = endpoint == Endpoint::Narrate
                                     ? "(Offline: the language model " + std::string(why) + ".) "
                                     : "The language model " + std::string(why) +
                                           ", so this is Voltaro's own offline answer.\n\n";
        return AiAnswer::ok(textAnswer(endpoint, mark + offline()));
    }

    // The sink may be empty, and calling an empty std::function would throw.
    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    // Must stay declared before url_: members are initialised in this order, and url_ is worked
    // out from settings_.url.
    LlmSettings settings_;
    std::string url_;
    LogSink log_;
};

}  // namespace

// Accepts a base address or the full endpoint: a path of /v1/?a=b becomes
// /v1/chat/completions?a=b, and one that already ends in /chat/completions gets nothing added.
std::string chatCompletionsUrl(const std::string& url) {
    // A query ("?api-version=…") stays after the path.
    const auto queryAt = url.find_first_of("?#");
    // Without a query queryAt is npos, and substr then takes the whole string.
    std::string base = url.substr(0, queryAt);
    const std::string query = queryAt == std::string::npos ? std::string() : url.substr(queryAt);
    while (!base.empty() && base.back() == '/') base.pop_back();
    constexpr std::string_view suffix = "/chat/completions";
    // The length is compared first, so the subtraction after it cannot wrap for a short address.
    if (base.size() < suffix.size() ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) {
        base += std::string(suffix);
    }
    return base + query;
}

}  // namespace voltaro::backend

namespace voltaro::backend {

// The class itself stays private to this file; callers hold it only through AiProvider.
std::unique_ptr<AiProvider> makeLlmProvider(LlmSettings settings, LogSink log) {
    return std::make_unique<LlmProvider>(std::move(settings), std::move(log));
}

}  // namespace voltaro::backend
