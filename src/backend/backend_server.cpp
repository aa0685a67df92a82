/*
 * Serves the endpoints over HTTP, with the connections handled on the Qt event loop's thread and
 * the provider's work done on a thread pool. A request is queued on its connection, then refused
 * at once or handed to a worker, whose result returns to the loop as a queued call and is written
 * when its turn comes. The queues, the listener and the stopping flag have no lock, so they must
 * be used on the loop's thread alone. Stopping first lets waiting requests finish, then answers
 * the rest with 503, and destruction waits for the workers because they use this object's state.
 */
#include "backend/backend_server.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>

#include "backend/connection_guard.h"
#include "backend/endpoints.h"

namespace voltaro::backend {

namespace {

// Logged for an answer that was ready after its client had gone.
constexpr int CLIENT_GONE_STATUS = 499;

// Seconds from an arbitrary start that never step back when the system time is changed, which
// suits measuring the limiter's refill.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Text that is not valid UTF-8 gets replacement characters; with the default handler dump would
// throw instead.
QByteArray jsonBytes(const Json& json) {
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Connect:
            return "CONNECT";
        case QHttpServerRequest::Method::Trace:
            return "TRACE";
        default:
            return "OTHER";
    }
}

}  // namespace

struct BackendServer::Impl {
    // One request of a connection: answers go out in the order the requests came (HTTP/1.1),
    // whichever is ready first.
    struct Pending {
        // Kept here because the handler returns before a worker has the answer.
        QHttpServerResponder responder;
        std::string client;
        std::string method;
        std::string path;
        qint64 bodyBytes = 0;
        bool head = false;
        // Started on queueing, so the logged time includes waiting for earlier answers of the
        // connection.
        QElapsedTimer timer;
        // Empty until worked out; once filled it may still wait behind an earlier request.
        std::optional<AiAnswer> answer;
    };

    std::shared_ptr<const AiProvider> provider;
    ServerOptions options;
    RateLimiter limiter;
    std::mutex logMutex;
    QThreadPool pool;
    QHttpServer http;
    // Null until listen succeeds; owned by http, its parent.
    ConnectionGuard* tcp = nullptr;
    // An entry outlives its last request and goes when the socket is destroyed, so the handler for
    // that is connected once per socket.
    std::map<QTcpSocket*, std::deque<std::shared_ptr<Pending>>> queues;
    bool stopping = false;

    // The limiter reads the member options, already filled because it is declared earlier; the
    // parameter o has been moved from by then.
    Impl(std::shared_ptr<const AiProvider> p, ServerOptions o)
        : provider(std::move(p)),
          options(std::move(o)),
          limiter(options.rateLimit,
                  options.clockSeconds ? options.clockSeconds : std::function(steadySeconds)) {
        pool.setMaxThreadCount(std::max(1, options.workerThreads));
    }

    // The lock lets one line through at a time, so the callback is not entered twice at once from
    // here.
    void log(const std::string& line) {
        if (!options.log) return;
        std::lock_guard lock(logMutex);
        options.log(line);
    }

    void logAccess(const std::string& client, const std::string& method, const std::string& path,
                   int status, qint64 elapsedMs, qint64 bodyBytes) {
        log(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + " " + client +
            " " + method + " " + path + " " + std::to_string(status) + " " +
            std::to_string(elapsedMs) + "ms " + std::to_string(bodyBytes) + "B");
    }

    // The address without the port: connections from one address share one allowance in the
    // limiter.
    static std::string clientOf(const QHttpServerRequest& request) {
        return request.remoteAddress().toString().toStdString();
    }

    // Queues the request on its connection; without a known connection it is answered alone.
    std::shared_ptr<Pending> enqueue(QHttpServerResponder&& responder, std::string client,
                                     std::string method, std::string path, qint64 bodyBytes,
                                     bool head, QTcpSocket* socket) {
        auto pending = std::make_shared<Pending>(Pending{std::move(responder),
                                                         std::move(client),
                                                         std::move(method),
                                                         std::move(path),
                                                         bodyBytes,
                                                         head,
                                                         {},
                                                         std::nullopt});
        pending->timer.start();
        if (socket) {
            auto [queue, fresh] = queues.try_emplace(socket);
            if (fresh) {
                // By the time of this signal the socket is no longer a whole QTcpSocket, so its
                // address serves only as a key. With http as context, the connection ends when
                // http does.
                QObject::connect(socket, &QObject::destroyed, &http, [this, socket] {
                    auto found = queues.find(socket);
                    if (found == queues.end()) return;
                    // The client left: what was still being worked on is never sent.
                    for (const auto& gone : found->second) {
                        logAccess(gone->client, gone->method, gone->path, CLIENT_GONE_STATUS,
                                  gone->timer.elapsed(), gone->bodyBytes);
                    }
                    queues.erase(found);
                });
            }
            // A socket can only have come from tcp, so tcp is set here. Each requestTaken is
            // matched by an answerWritten once the answer has had its turn.
            queue->second.push_back(pending);
            tcp->requestTaken(socket);
        }
        return pending;
    }

    // Sets the answer and writes every answer of the connection that is now next in line.
    void answer(QTcpSocket* socket, const std::shared_ptr<Pending>& pending, AiAnswer answer) {
        if (pending->answer) return;  // already answered, when the service stopped
        pending->answer = std::move(answer);
        if (!socket) {
            write(nullptr, *pending);
            return;
        }
        // No entry means that the socket is gone and its requests have already been logged.
        auto found = queues.find(socket);
        if (found == queues.end()) return;
        auto& queue = found->second;
        // With A, B and C waiting and B ready first, nothing is written. When A is ready, A and B
        // go out together and C stays.
        while (!queue.empty() && queue.front()->answer) {
            const std::shared_ptr<Pending> next = queue.front();
            queue.pop_front();
            write(socket, *next);
            tcp->answerWritten(socket);
        }
    }

    // Logs what was really sent: a client that has gone gets nothing.
    void write(QTcpSocket* socket, Pending& pending) {
        // Without a socket the client's state is unknown, so the answer is sent and logged with
        // its own status.
        const bool connected = !socket || socket->state() == QAbstractSocket::ConnectedState;
        if (connected) send(pending.responder, *pending.answer, pending.head);
        logAccess(pending.client, pending.method, pending.path,
                  connected ? pending.answer->status : CLIENT_GONE_STATUS, pending.timer.elapsed(),
                  pending.bodyBytes);
    }

    // Counts answers not yet written, including finished ones held behind an earlier request.
    std::size_t unanswered() const {
        std::size_t count = 0;
        for (const auto& [socket, queue] : queues) count += queue.size();
        return count;
    }

    void handle(const EndpointInfo& info, const QHttpServerRequest& request,
                QHttpServerResponder&& responder) {
        const std::string client = clientOf(request);
        const QByteArray body = request.body();
        QTcpSocket* socket = tcp ? tcp->socketBeingRead() : nullptr;
        // Queued before any check, so that a refusal also waits its turn behind earlier requests.
        auto pending =
            enqueue(std::move(responder), client, "POST", info.path, body.size(), false, socket);
        std::optional<AiAnswer> early;
        // The order matters: a request refused for stopping never reaches the limiter, while one
        // with too large a body has already been put to it.
        if (stopping) {
            early = stoppingAnswer();
        } else if (!limiter.allow(client)) {
            early = AiAnswer::failure(429, "rate_limited", "Too many requests; wait a moment.");
        } else if (static_cast<std::size_t>(body.size()) > info.maxBodyBytes) {
            early = AiAnswer::failure(413, "payload_too_large",
                                      "The request is larger than this endpoint takes.");
        }
        // Without a socket there is no way to tell later whether the client is still there, so the
        // answer is worked out right here and holds up the event loop meanwhile.
        if (early || !socket) {
            answer(socket, pending, early ? *early : answerOf(info, body));
            return;
        }
        // The answer is worked out on a worker and written back on this thread, and only if
        // the client is still there: a client that gave up has taken its socket with it.
        QPointer<QTcpSocket> guarded = socket;
        // Endpoint and body are captured by value, as the request does not outlast the handler.
        // The guarded pointer is tested in the queued call rather than on the worker, so the
        // socket cannot be deleted between the test and its use.
        pool.start([this, info, body, guarded, socket, pending] {
            AiAnswer worked = answerOf(info, body);
            QMetaObject::invokeMethod(
                &http,
                [this, guarded, socket, pending, worked = std::move(worked)]() mutable {
                    if (guarded) answer(socket, pending, std::move(worked));
                },
                Qt::QueuedConnection);
        });
    }

    static AiAnswer stoppingAnswer() {
        return AiAnswer::failure(503, "shutting_down",
                                 "The service is stopping; try again in a moment.");
    }

    // Several workers may be in here at once, so the provider must allow concurrent calls. It
    // touches none of the queues.
    AiAnswer answerOf(const EndpointInfo& info, const QByteArray& body) const {
        return answerRequest(*provider, info.endpoint,
                             std::string_view(body.constData(), body.size()));
    }

    // The parts must go out in this order: status line, headers, body.
    void send(QHttpServerResponder& responder, const AiAnswer& answer, bool head) const {
        const QByteArray body = jsonBytes(answer.body);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        if (answer.status == 429) {
            // The wait until one more request is allowed, rounded up: at 0.4 per second it is 2.5,
            // sent as 3. The floor prevents a division by zero and caps the wait at a million
            // seconds.
            const double seconds =
                std::ceil(1.0 / std::max(1e-6, options.rateLimit.tokensPerSecond));
            responder.writeHeader("Retry-After", QByteArray::number(seconds, 'f', 0));
        }
        if (answer.status == 503) responder.writeHeader("Retry-After", "5");
        if (answer.status == 405) responder.writeHeader("Allow", "POST");
        // While stopping, no client may send another request on the connection.
        if (stopping) responder.writeHeader("Connection", "close");
        // A HEAD answer has the headers a GET would have, and never a body.
        responder.writeBody(head ? QByteArray() : body);
    }

    // Reached for unknown paths and also for known ones with another method, since only POST is
    // routed. An unknown path is logged as a fixed text, not as the client wrote it.
    void handleMissing(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const std::string path = request.url().path().toStdString();
        const bool known = endpointAt(path).has_value();
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        QTcpSocket* socket = tcp ? tcp->socketBeingRead() : nullptr;
        auto pending =
            enqueue(std::move(responder), clientOf(request), methodName(request.method()),
                    known ? path : "(unknown path)", request.body().size(), head, socket);
        answer(socket, pending,
               known
                   ? AiAnswer::failure(405, "method_not_allowed", "This endpoint takes POST only.")
                   : AiAnswer::failure(404, "not_found", "There is nothing here."));
    }

    // Answers every request still waiting with 503 and writes what is queued.
    void answerTheRestAsStopping() {
        // The keys are copied and looked up again because writing may lead to an entry being
        // erased, which would break a loop over the map itself.
        std::vector<QTcpSocket*> sockets;
        for (const auto& [socket, queue] : queues) sockets.push_back(socket);
        for (QTcpSocket* socket : sockets) {
            auto found = queues.find(socket);
            if (found == queues.end()) continue;
            // A copy, as answer() pops from the queue. If A is unanswered and B behind it is
            // ready, answering A writes both, and the call for B returns at once. A worker that
            // finishes later is turned away by the same check.
            const auto waiting = found->second;
            for (const auto& pending : waiting) answer(socket, pending, stoppingAnswer());
        }
    }
};

// Only sets up the routes; nothing is served until listen. The handlers hold this object's
// address, so it must outlive http's use of them.
BackendServer::BackendServer(std::shared_ptr<const AiProvider> provider, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(provider), std::move(options))) {
    for (const EndpointInfo& info : allEndpoints()) {
        impl_->http.route(
            QString::fromStdString(info.path), QHttpServerRequest::Method::Post,
            [this, info](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                impl_->handle(info, request, std::move(responder));
            });
    }
    impl_->http.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            impl_->handleMissing(request, std::move(responder));
        });
}

BackendServer::~BackendServer() {
    close();
}

Result<int> BackendServer::listen() {
    QHostAddress address;
    // Takes a literal IPv4 or IPv6 address and looks up no names, so "localhost" fails.
    if (!address.setAddress(QString::fromStdString(impl_->options.host))) {
        return Result<int>::failure("\"" + impl_->options.host + "\" is not an IP address.");
    }
    // The guard turns some requests away before they reach a handler. They have no parsed method
    // or path to log, hence the placeholders. Its body limit is one for all endpoints; handle()
    // applies each endpoint's own.
    auto* tcp = new ConnectionGuard(
        impl_->options.connections, MAX_PHOTO_BODY_BYTES,
        [this](const std::string& client, int status, qint64 received) {
            impl_->logAccess(client, "-", status == 413 ? "(refused body)" : "(refused request)",
                             status, 0, received);
        });
    tcp->setParent(&impl_->http);
    if (!tcp->listen(address, static_cast<quint16>(impl_->options.port))) {
        // Copied before the delete, which takes the error text with it.
        std::string reason = tcp->errorString().toStdString();
        delete tcp;
        return Result<int>::failure("cannot listen on " + impl_->options.host + ":" +
                                    std::to_string(impl_->options.port) + ": " + reason);
    }
    impl_->http.bind(tcp);
    // Connected after bind because Qt calls slots in the order they were connected: http takes the
    // new connections first, then the guard watches them.
    QObject::connect(tcp, &QTcpServer::newConnection, tcp, [tcp] { tcp->watchTakenConnections(); });
    impl_->tcp = tcp;
    // The port really in use, which differs from the option when that is 0.
    return Result<int>::success(tcp->serverPort());
}

// Must run on the event loop's thread. False means a worker is still busy, and close() will then
// wait for it beyond the grace period.
bool BackendServer::shutDown(std::chrono::milliseconds grace) {
    Impl& impl = *impl_;
    impl.stopping = true;
    if (impl.tcp) impl.tcp->close();
    QDeadlineTimer deadline(grace);
    while (impl.unanswered() > 0 && !deadline.hasExpired()) {
        // Workers' results arrive as events, so merely sleeping would never bring the count down.
        // The short sleep keeps the loop from spinning when there are none.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    impl.answerTheRestAsStopping();
    // Let the answers leave before the connections go.
    QDeadlineTimer flushing(std::chrono::seconds(1));
    auto writing = [&impl] {
        if (!impl.tcp) return false;
        // QTcpServer makes the sockets it accepts its children, so this search finds the open
        // connections.
        for (QTcpSocket* socket : impl.tcp->findChildren<QTcpSocket*>()) {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
                return true;
            }
        }
        return false;
    };
    while (writing() && !flushing.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return impl.pool.activeThreadCount() == 0;
}

void BackendServer::close() {
    impl_->stopping = true;
    if (impl_->tcp) impl_->tcp->close();
    // Blocks without a time limit. Results that workers post meanwhile are not written here, since
    // no events are processed.
    impl_->pool.waitForDone();
}

}  // namespace voltaro::backend
