#pragma once
// Where the six endpoints get their answers. A provider is called on worker threads, several
// at once, so its methods must not share mutable state.

#include <memory>
#include <string>

#include "ai/wire_format.h"

namespace voltaro::backend {

using Json = AiJson;

struct AiAnswer {
    int status = 200;
    Json body = Json::object();

    static AiAnswer ok(Json body) { return {200, std::move(body)}; }
    static AiAnswer failure(int status, std::string_view code, std::string_view message) {
        return {status, errorBody(code, message)};
    }
};

class AiProvider {
  public:
    virtual ~AiProvider() = default;
    virtual std::string name() const = 0;
    virtual AiAnswer chat(const ChatRequest& request) const = 0;
    virtual AiAnswer diagnose(const DiagnoseRequest& request) const = 0;
    virtual AiAnswer reviewCode(const ReviewRequest& request) const = 0;
    virtual AiAnswer narrate(const NarrateRequest& request) const = 0;
    virtual AiAnswer generateChallenge(const ChallengeRequest& request) const = 0;
    virtual AiAnswer reconstructCircuit(const PhotoRequest& request) const = 0;
};

// Answers from the simulator alone; chat and photo import need a model and say so (503).
std::unique_ptr<AiProvider> makeOfflineProvider();

}  // namespace voltaro::backend
