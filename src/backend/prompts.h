#pragma once
// The system prompt of each endpoint, a resource file with {{field}} places filled in from
// the request.

#include <map>
#include <string>
#include <string_view>

#include "backend/provider.h"

namespace voltaro::backend {

// Replaces each {{name}} by its value in one pass, so a value that itself contains "{{…}}"
// (a sketch, a chat message) is never expanded again. Unknown places stay as written.
std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values);

// The resource text under ":/prompts/NAME"; empty when there is none.
const std::string& promptResource(std::string_view name);

std::string chatPrompt(const ChatRequest& request);
std::string diagnosePrompt(const DiagnoseRequest& request);
std::string reviewPrompt(const ReviewRequest& request);
std::string narratePrompt(const NarrateRequest& request);
std::string challengePrompt(const ChallengeRequest& request);
std::string photoPrompt();

}  // namespace voltaro::backend
