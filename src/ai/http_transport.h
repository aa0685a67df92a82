#pragma once
// The one network seam of the assistant: the window and voltaro-cli plug in the scoped Qt
// client, tests a recording fake.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voltaro {

struct HttpRequest {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
    std::optional<std::string> body;
};

// What came back: an answer with a status (any status), or a transport failure (no
// connection, broken transfer, a URL outside the client's scope, a time-out).
struct HttpResponse {
    int status = 0;
    std::string body;
    // Set only when there was no answer; status and body are then meaningless.
    std::optional<std::string> transportError;

    bool answered() const { return !transportError.has_value(); }
};

class HttpTransport {
  public:
    using Completion = std::function<void(HttpResponse response)>;
    virtual ~HttpTransport() = default;
    // Starts the request and returns at once; done runs exactly once, later, on the thread
    // that called send (never from inside send).
    virtual void send(HttpRequest request, Completion done) = 0;
};

}  // namespace voltaro
