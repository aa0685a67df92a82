#include "ai/ai_errors.h"

#include <optional>

namespace voltaro {

namespace {

bool hasCode(const ApiResult& failure, std::string_view code) {
    return failure.apiError() && failure.apiError()->code == code;
}

// A backend that says why it cannot answer ("runs offline: … set VOLTARO_LLM_URL") is
// shown in its own words; a long text is not a reason.
constexpr std::size_t MAX_SHOWN_REASON = 300;

std::optional<std::string> shownReason(const ApiResult& failure) {
    const std::string& reason = failure.errorReason();
    if (reason.empty() || reason.size() > MAX_SHOWN_REASON) return std::nullopt;
    return reason;
}

}  // namespace

// A success answer that lacks what the feature reads counts as a bad answer, like any
// other error answer.
std::string describeAiError(const ApiResult& failure) {
    if (failure.ok()) return ASSISTANT_ERROR_MESSAGE;
    if (!failure.apiError()) return UNREACHABLE_MESSAGE;
    if (hasCode(failure, RATE_LIMITED)) return RATE_LIMITED_MESSAGE;
    if (hasCode(failure, AI_UNAVAILABLE)) {
        return shownReason(failure).value_or(AI_UNAVAILABLE_MESSAGE);
    }
    return ASSISTANT_ERROR_MESSAGE;
}

std::string describeChallengeError(const ApiResult& failure) {
    if (failure.ok()) return CHALLENGE_ERROR_MESSAGE;
    if (!failure.apiError()) return UNREACHABLE_MESSAGE;
    if (hasCode(failure, RATE_LIMITED)) return RATE_LIMITED_MESSAGE;
    // The backend has no challenge for the goal and lists those it has.
    if (hasCode(failure, NO_MATCHING_CHALLENGE) && !failure.errorReason().empty()) {
        return failure.errorReason();
    }
    return CHALLENGE_ERROR_MESSAGE;
}

std::string describePhotoError(const ApiResult& failure) {
    if (failure.ok()) return PHOTO_ERROR_MESSAGE;
    if (!failure.apiError()) return UNREACHABLE_MESSAGE;
    if (hasCode(failure, RATE_LIMITED)) return RATE_LIMITED_MESSAGE;
    if (hasCode(failure, AI_INVALID_RESPONSE)) return PHOTO_INVALID_RESPONSE_MESSAGE;
    if (hasCode(failure, AI_UNAVAILABLE)) return shownReason(failure).value_or(PHOTO_ERROR_MESSAGE);
    return PHOTO_ERROR_MESSAGE;
}

std::string describeNarrationError(const ApiResult& failure) {
    if (hasCode(failure, RATE_LIMITED)) return NARRATION_RATE_LIMITED_MESSAGE;
    return NARRATION_ERROR_MESSAGE;
}

}  // namespace voltaro
