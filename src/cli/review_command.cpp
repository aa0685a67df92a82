/*
 * Sends the text of one sketch to the AI backend and prints the review it returns as plain text.
 * runReview checks the arguments and reads the file first, so a missing or unreadable sketch ends
 * in status 2 without a request.
 */
#include <iostream>

#include "ai/ai_errors.h"
#include "backend_call.h"
#include "command_registry.h"

namespace voltaro::cli {

namespace {

constexpr const char* REVIEW_USAGE = "review SKETCH.ino";

int runReview(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.error.empty()) parsed.error = requireOneFile(parsed, "SKETCH.ino");
    if (!parsed.error.empty()) return usageError("review", REVIEW_USAGE, parsed.error);
    auto code = readTextFile(parsed.positional.front());
    if (!code) return 2;
    const ApiResult result = callBackend([&](ApiClient& client, ApiCompletion done) {
        client.apiAiReviewCode(*code, std::move(done));
    });
    // An ok answer without review text is treated like a failed request, so an empty review line
    // is not printed in its place.
    auto review = result.ok() ? result.textField("review") : std::nullopt;
    if (!review) return backendFailure(describeAiError(result));
    std::cout << *review << "\n";
    return 0;
}

}  // namespace

VOLTARO_CLI_COMMAND("review", REVIEW_USAGE,
                    "Asks the AI backend to review a sketch and prints the review.", runReview);

}  // namespace voltaro::cli
