#pragma once
// The HTTP service: the six endpoints on one address, each request answered on a worker
// thread so a slow model never holds up the others, answers in request order on each
// connection, a token bucket per client, connection limits and time limits (ConnectionGuard),
// and one access-log line per request saying what was really sent (never a body).
// Create and use it on a thread that runs a Qt event loop.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "backend/connection_guard.h"
#include "backend/llm_provider.h"
#include "backend/provider.h"
#include "backend/rate_limiter.h"
#include "model/result.h"

namespace voltaro::backend {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8787;  // 0 picks a free port
    RateLimit rateLimit;
    std::function<double()> clockSeconds;  // monotonic; the steady clock when empty
    LogSink log;                           // access-log and service lines; called on any thread
    int workerThreads = 8;
    ConnectionLimits connections;
};

class BackendServer {
  public:
    BackendServer(std::shared_ptr<const AiProvider> provider, ServerOptions options);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Starts listening; the port in use, or why the address could not be taken.
    Result<int> listen();
    // Stops taking connections, gives the requests already taken until grace to be answered
    // (running the event loop meanwhile), answers the rest with 503 and lets the answers
    // leave. False when answers are still being worked on by then: the caller may exit
    // without waiting for them.
    bool shutDown(std::chrono::milliseconds grace);
    // Stops taking connections and waits for the answers being worked on.
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voltaro::backend
