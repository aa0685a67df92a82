#include "backend/offline_answers.h"
#include "backend/provider.h"

namespace voltaro::backend {

namespace {

AiAnswer needsModel() {
    return AiAnswer::failure(503, "ai_unavailable",
                             "This backend runs without a language model; set VOLTARO_LLM_URL "
                             "to answer chat and photo requests.");
}

Json single(const char* field, std::string text) {
    Json body = Json::object();
    body[field] = std::move(text);
    return body;
}

class OfflineProvider final : public AiProvider {
  public:
    std::string name() const override { return "offline"; }
    AiAnswer chat(const ChatRequest&) const override { return needsModel(); }
    AiAnswer diagnose(const DiagnoseRequest& request) const override {
        return AiAnswer::ok(single("explanation", explainFindings(request.findings)));
    }
    AiAnswer reviewCode(const ReviewRequest& request) const override {
        return AiAnswer::ok(single("review", reviewSketch(request.code)));
    }
    AiAnswer narrate(const NarrateRequest& request) const override {
        return AiAnswer::ok(single("narration", narrateEvents(request.events)));
    }
    AiAnswer generateChallenge(const ChallengeRequest& request) const override {
        Json body = Json::object();
        body["challenge"] = pickChallenge(request.goal);
        return AiAnswer::ok(std::move(body));
    }
    AiAnswer reconstructCircuit(const PhotoRequest&) const override { return needsModel(); }
};

}  // namespace

std::unique_ptr<AiProvider> makeOfflineProvider() {
    return std::make_unique<OfflineProvider>();
}

}  // namespace voltaro::backend
