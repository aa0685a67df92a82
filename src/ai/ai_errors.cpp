#include "ai/ai_errors.h"

#include <optional>

#include "ai/api_base_url.h"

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

std::string unreachableMessage(const ApiResult& failure) {
    const std::string& address = failure.address();
    if (address.empty()) return UNREACHABLE_MESSAGE;
    if (failure.badAddress()) {
        return "The AI assistant's address \"" + address + "\" is not a web address: set " +
               API_BASE_URL_VARIABLE +
               " to one that starts with http:// or https:// and names a host, such as "
               "http://127.0.0.1:8787.";
    }
    if (isLocalBaseUrl(address)) {
        return "Could not reach the AI assistant at " + address +
               ". Start voltaro-backend there (run `make backend` in the Voltaro source "
               "folder) and try again.";
    }
    return "Could not reach the AI assistant at " + address +
           ". Check your connection and try again.";
}

// A success answer that lacks what the feature reads counts as a bad answer, like any
// other error answer.
std::string describeAiError(const ApiResult& failure) {
    if (failure.ok()) return ASSISTANT_ERROR_MESSAGE;
    if (!failure.apiError()) return unreachableMessage(failure);
    if (hasCode(failure, RATE_LIMITED)) return RATE_LIMITED_MESSAGE;
    if (hasCode(failure, AI_UNAVAILABLE)) {
        return shownReason(failure).value_or(AI_UNAVAILABLE_MESSAGE);
    }
    return ASSISTANT_ERROR_MESSAGE;
}

std::string describeChallengeError(const ApiResult& failure) {
    if (failure.ok()) return CHALLENGE_ERROR_MESSAGE;
    if (!failure.apiError()) return unreachableMessage(failure);
    if (hasCode(failure, RATE_LIMITED)) return RATE_LIMITED_MESSAGE;
    // The backend has no challenge for the goal and lists those it has.
    if (hasCode(failure, NO_MATCHING_CHALLENGE) && !failure.errorReason().empty()) {
        return failure.errorReason();
    }
    return CHALLENGE_ERROR_MESSAGE;
}

std::string describePhotoError(const ApiResult& failure) {
    if (failure.ok()) return PHOTO_ERROR_MESSAGE;
    if (!failure.apiError()) return unreachableMessage(failure);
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
