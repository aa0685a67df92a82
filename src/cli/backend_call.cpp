/*
 * Turns the asynchronous API client into a blocking call for command-line use, and reads the
 * arguments that the AI commands share. A command first gets its circuit and text, then passes a
 * callable that starts one request, and the outcome comes back as an ordinary return value.
 */
#include "backend_call.h"

#include <iostream>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "ai/api_base_url.h"
#include "net/scoped_http_client.h"

namespace voltaro::cli {

namespace {

// QCoreApplication keeps references to argc and argv, so both are static like the application
// itself. An instance that already exists is used as it is, since Qt allows only one.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "voltaro-cli";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace

ApiResult callBackend(const std::function<void(ApiClient& client, ApiCompletion done)>& call) {
    ensureApplication();
    ScopedHttpClient transport(apiBaseUrl());
    ApiClient client(transport, apiBaseUrl());
    std::optional<ApiResult> result;
    QEventLoop loop;
    call(client, [&](ApiResult outcome) {
        // The completion may run before call returns. Its quit then has no running loop to stop,
        // which is why the loop is entered only while result is still empty.
        result = std::move(outcome);
        loop.quit();
    });
    // The client always completes (it gives up after its time limit), so this ends.
    if (!result) loop.exec();
    return std::move(*result);
}

int backendFailure(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

std::optional<CircuitAndText> readCircuitAndText(const std::string& command,
                                                 const std::string& usage,
                                                 const std::string& textName,
                                                 const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"circuit"});
    if (parsed.error.empty() && parsed.positional.size() != 2) {
        parsed.error = parsed.positional.empty()       ? "missing FILE"
                       : parsed.positional.size() == 1 ? "missing " + textName
                                                       : "too many arguments";
    }
    // Index 1 exists only when no error is set, because the count was checked above.
    std::string text = parsed.error.empty() ? trimmed(parsed.positional[1]) : std::string();
    if (parsed.error.empty() && text.empty()) parsed.error = textName + " is empty";
    if (!parsed.error.empty()) {
        usageError(command, usage, parsed.error);
        return std::nullopt;
    }
    auto chosen = openChosenCircuit(parsed.positional.front(), parsed.last("circuit").value_or(""));
    if (!chosen) return std::nullopt;
    return CircuitAndText{std::move(*chosen), std::move(text)};
}

}  // namespace voltaro::cli
