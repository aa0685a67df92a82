#pragma once
// A real backend on a free port of 127.0.0.1, a client that waits for its answers on the
// event loop, and a fake chat-completions server to stand in for a model.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHttpServer>
#include <QProcess>
#include <QThreadPool>

#include "backend/backend_server.h"
#include "backend/llm_provider.h"

namespace voltaro::backend::testing {

struct HttpAnswer {
    int status = 0;  // 0: no HTTP answer
    Json body;       // discarded when the body was not JSON
    QByteArray raw;
    std::map<std::string, std::string> headers;  // lower-case names
};

// Sends one request and runs the event loop until the answer (or 20 s) comes.
HttpAnswer sendRequest(int port, const std::string& path, const QByteArray& body,
                       const QByteArray& method = "POST");
// Several at once, answers in the order given.
std::vector<HttpAnswer> sendTogether(
    int port, const std::vector<std::pair<std::string, QByteArray>>& requests);

QByteArray jsonText(const Json& json);

// Collects log lines from any thread.
class LogLines {
  public:
    LogSink sink();
    std::vector<std::string> lines() const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class RunningBackend {
  public:
    explicit RunningBackend(std::shared_ptr<const AiProvider> provider, ServerOptions options = {});
    int port() const { return port_; }
    LogLines& log() { return log_; }
    HttpAnswer post(const std::string& path, const Json& body) const;
    BackendServer& server() { return *server_; }

  private:
    LogLines log_;
    std::unique_ptr<BackendServer> server_;
    int port_ = 0;
};

// Starts the voltaro-backend program offline on a free port; the port, or 0. What it wrote to
// standard error so far is kept in startupLog.
int startBackendProgram(QProcess& process, QByteArray& startupLog);

// What the fake model server saw.
struct SeenRequest {
    Json body;
    std::string authorization;
};

struct FakeAnswer {
    int status = 200;
    QByteArray body;
};

// An answer in the chat-completions shape carrying content as the model's text.
FakeAnswer modelSays(const std::string& content);

// A chat-completions server on 127.0.0.1: each request gets the next scripted answer (the
// last one repeats). Answers are made on a worker thread, so a script step may wait.
class FakeModelServer {
  public:
    FakeModelServer();
    ~FakeModelServer();
    void script(std::vector<std::function<FakeAnswer(const SeenRequest&)>> steps);
    void answers(std::vector<FakeAnswer> answers);
    std::string url() const;  // ".../v1"
    std::vector<SeenRequest> seen() const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::vector<SeenRequest> seen;
        std::vector<std::function<FakeAnswer(const SeenRequest&)>> steps;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    QThreadPool pool_;
    QHttpServer http_;
    int port_ = 0;
};

}  // namespace voltaro::backend::testing
