#pragma once
// Each AI feature turns every failure into one fixed sentence.

#include <string>

#include "ai/api_client.h"

namespace voltaro {

inline constexpr const char* RATE_LIMITED_MESSAGE =
    "You've sent a lot of requests -- wait a moment and try again.";
inline constexpr const char* AI_UNAVAILABLE_MESSAGE =
    "The AI assistant is temporarily unavailable. Please try again shortly.";
inline constexpr const char* ASSISTANT_ERROR_MESSAGE =
    "Something went wrong talking to the AI assistant.";
inline constexpr const char* UNREACHABLE_MESSAGE =
    "Could not reach the AI assistant. Check your connection and try again.";
inline constexpr const char* CHALLENGE_ERROR_MESSAGE =
    "Could not generate a challenge right now. Please try again.";
inline constexpr const char* PHOTO_INVALID_RESPONSE_MESSAGE =
    "The AI's response couldn't be understood. Try a clearer photo.";
inline constexpr const char* PHOTO_ERROR_MESSAGE =
    "Could not reconstruct a circuit from that photo. Please try again.";
inline constexpr const char* NARRATION_RATE_LIMITED_MESSAGE =
    "Narrating too fast -- I'll catch the next change instead.";
inline constexpr const char* NARRATION_ERROR_MESSAGE = "Could not narrate that change.";

// A failure without an answer: names the address, and how to start voltaro-backend when it
// is this machine; says so when the address itself is not a web address. The fixed
// UNREACHABLE_MESSAGE when the address is not known.
std::string unreachableMessage(const ApiResult& failure);

// Chat, the diagnosis explanation and the code review.
std::string describeAiError(const ApiResult& failure);
std::string describeChallengeError(const ApiResult& failure);
std::string describePhotoError(const ApiResult& failure);
std::string describeNarrationError(const ApiResult& failure);

}  // namespace voltaro
