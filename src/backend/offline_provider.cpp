/*
 * Answers the assistant's requests without a language model. Diagnosis, code review and narration
 * are computed by the offline answer functions and wrapped as text for their endpoint, while a
 * challenge is picked to suit the goal. Chat and photo import always fail with a 503 that names
 * the setting to change.
 */
#include "backend/offline_answers.h"
#include "backend/provider.h"

namespace voltaro::backend {

namespace {

AiAnswer needsModel(const char* feature) {
    return AiAnswer::failure(503, AI_UNAVAILABLE,
                             std::string("The assistant runs offline: ") + feature +
                                 " needs a language model \u2014 set VOLTARO_LLM_URL for "
                                 "voltaro-backend");
}

class OfflineProvider final : public AiProvider {
  public:
    std::string name() const override { return "offline"; }
    AiAnswer chat(const ChatRequest&) const override { return needsModel("chat"); }
    AiAnswer diagnose(const DiagnoseRequest& request) const override {
        return AiAnswer::ok(textAnswer(Endpoint::Diagnose, explainFindings(request)));
    }
    AiAnswer reviewCode(const ReviewRequest& request) const override {
        return AiAnswer::ok(textAnswer(Endpoint::ReviewCode, reviewSketch(request.code)));
    }
    AiAnswer narrate(const NarrateRequest& request) const override {
        return AiAnswer::ok(textAnswer(Endpoint::Narrate, narrateEvents(request.events)));
    }
    AiAnswer generateChallenge(const ChallengeRequest& request) const override {
        // No match is a 422, not the 503 of needsModel: the feature works offline, but this goal
        // found nothing.
        if (auto challenge = pickChallenge(request.goal)) {
            return AiAnswer::ok(challengeAnswer(std::move(*challenge)));
        }
        return AiAnswer::failure(422, NO_MATCHING_CHALLENGE, noChallengeMatches(request.goal));
    }
    AiAnswer reconstructCircuit(const PhotoRequest&) const override {
        return needsModel("photo import");
    }
};

}  // namespace

// The caller owns the result and sees just the interface, as the class is local here.
std::unique_ptr<AiProvider> makeOfflineProvider() {
    return std::make_unique<OfflineProvider>();
}

}  // namespace voltaro::backend
