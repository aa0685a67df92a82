#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) that records every request and answers
// with what the test asks for. It runs on its own thread, so a test may block (waiting for a
// voltaro-cli process) or run its own event loop while it answers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace voltaro::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent
    std::string body;

    // The value of a header, names compared without case; empty when absent.
    std::string header(const std::string& name) const;
};

struct CannedReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // further headers
    bool hang = false;  // never answer (the connection stays open)

    static CannedReply json(int status, std::string body) {
        CannedReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
};

class TestBackend {
  public:
    using Handler = std::function<CannedReply(const RecordedRequest& request)>;

    TestBackend();
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // The answer for every request (runs on the server's thread). Default: 200 and "{}".
    void setHandler(Handler handler);
    // The answer for one path; other paths keep the handler's answer.
    void answer(const std::string& path, CannedReply reply);

    std::vector<RecordedRequest> requests() const;
    // Connections accepted so far, answered or not.
    int connections() const;

    // Called on the server's thread.
    CannedReply respond(const RecordedRequest& request);
    void noteConnection();
    void record(const RecordedRequest& request);

  private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    Handler handler_;
    std::map<std::string, CannedReply> answers_;
    std::vector<RecordedRequest> requests_;
    int connections_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
std::uint16_t closedPort();

// The process's QCoreApplication, made when there is none (for tests without a window).
void ensureCoreApplication();

}  // namespace voltaro::testing
