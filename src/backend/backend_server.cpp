#include "backend/backend_server.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include "backend/endpoints.h"

namespace voltaro::backend {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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

// Counts what arrives on each connection before the HTTP server reads it, and refuses a
// request whose bytes pass the largest body any endpoint takes, so a huge upload is never
// held in memory.
class GuardedTcpServer final : public QTcpServer {
  public:
    GuardedTcpServer(std::size_t limit,
                     std::function<void(const QTcpSocket&, qint64 received)> onRefused)
        : limit_(static_cast<qint64>(limit)), onRefused_(std::move(onRefused)) {}

    // Called after the HTTP server has taken new connections, so that this watcher's second
    // slot runs after the server's own reading.
    void watchTakenConnections() {
        for (const QPointer<QTcpSocket>& socket : fresh_) {
            if (!socket) continue;
            auto state = states_.at(socket.data());
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket = socket.data(), state] {
                                 state->kept = socket->bytesAvailable();
                                 beingRead_ = nullptr;
                             });
        }
        fresh_.clear();
    }

    // The connection whose request the HTTP server is reading now: its handlers run inside
    // that read, between this watcher's two slots.
    QTcpSocket* socketBeingRead() const { return beingRead_; }

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto state = std::make_shared<ConnectionState>();
        states_[socket] = state;
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] {
            states_.erase(socket);
            if (beingRead_ == socket) beingRead_ = nullptr;
        });
        // A response ends the request; the next one counts afresh.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                         [state](qint64) { state->received = 0; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] {
            beingRead_ = socket;
            if (state->refused) {
                // Drained, so the client can finish sending and read the answer; one that
                // keeps on sending is cut off.
                state->drained += socket->readAll().size();
                if (state->drained > limit_) socket->abort();
                return;
            }
            const qint64 available = socket->bytesAvailable();
            state->received += std::max<qint64>(0, available - state->kept);
            state->kept = available;
            if (state->received <= limit_) return;
            state->refused = true;
            socket->readAll();
            const QByteArray body = jsonBytes(
                errorBody("payload_too_large", "The request is larger than this service takes."));
            socket->write(
                "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                "Connection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
            onRefused_(*socket, state->received);
        });
        fresh_.push_back(socket);
        addPendingConnection(socket);
    }

  private:
    struct ConnectionState {
        qint64 received = 0;  // bytes of the current request so far
        qint64 kept = 0;      // bytes the HTTP server left unread after its last read
        bool refused = false;
        qint64 drained = 0;
    };
    qint64 limit_;
    std::function<void(const QTcpSocket&, qint64 received)> onRefused_;
    std::map<QTcpSocket*, std::shared_ptr<ConnectionState>> states_;
    std::vector<QPointer<QTcpSocket>> fresh_;
    // Guarded on its own: the HTTP server may drop every connection of a socket it gives up on.
    QPointer<QTcpSocket> beingRead_;
};

}  // namespace

struct BackendServer::Impl {
    std::shared_ptr<const AiProvider> provider;
    ServerOptions options;
    RateLimiter limiter;
    std::mutex logMutex;
    QThreadPool pool;
    QHttpServer http;
    GuardedTcpServer* tcp = nullptr;

    Impl(std::shared_ptr<const AiProvider> p, ServerOptions o)
        : provider(std::move(p)),
          options(std::move(o)),
          limiter(options.rateLimit,
                  options.clockSeconds ? options.clockSeconds : std::function(steadySeconds)) {
        pool.setMaxThreadCount(std::max(1, options.workerThreads));
    }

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

    static std::string clientOf(const QHttpServerRequest& request) {
        return request.remoteAddress().toString().toStdString();
    }

    void handle(const EndpointInfo& info, const QHttpServerRequest& request,
                QHttpServerResponder&& responder) {
        QElapsedTimer timer;
        timer.start();
        const std::string client = clientOf(request);
        const QByteArray body = request.body();
        std::optional<AiAnswer> early;
        if (!limiter.allow(client)) {
            early = AiAnswer::failure(429, "rate_limited", "Too many requests; wait a moment.");
        } else if (static_cast<std::size_t>(body.size()) > info.maxBodyBytes) {
            early = AiAnswer::failure(413, "payload_too_large",
                                      "The request is larger than this endpoint takes.");
        }
        QPointer<QTcpSocket> socket = tcp ? tcp->socketBeingRead() : nullptr;
        if (early || !socket) {
            const AiAnswer answer = early ? *early : answerOf(info, body);
            send(responder, answer);
            logAccess(client, "POST", info.path, answer.status, timer.elapsed(), body.size());
            return;
        }
        // The answer is worked out on a worker and written back on this thread, and only if
        // the client is still there: a client that gave up has taken its socket with it.
        auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
        pool.start([this, info, client, body, timer, socket, pending] {
            const AiAnswer answer = answerOf(info, body);
            logAccess(client, "POST", info.path, answer.status, timer.elapsed(), body.size());
            QMetaObject::invokeMethod(
                &http,
                [this, socket, pending, answer] {
                    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                        send(*pending, answer);
                    }
                },
                Qt::QueuedConnection);
        });
    }

    AiAnswer answerOf(const EndpointInfo& info, const QByteArray& body) const {
        return answerRequest(*provider, info.endpoint,
                             std::string_view(body.constData(), body.size()));
    }

    void send(QHttpServerResponder& responder, const AiAnswer& answer) const {
        const QByteArray body = jsonBytes(answer.body);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        if (answer.status == 429) {
            const double seconds =
                std::ceil(1.0 / std::max(1e-6, options.rateLimit.tokensPerSecond));
            responder.writeHeader("Retry-After", QByteArray::number(seconds, 'f', 0));
        }
        if (answer.status == 405) responder.writeHeader("Allow", "POST");
        responder.writeBody(body);
    }

    void handleMissing(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const std::string path = request.url().path().toStdString();
        const bool known = endpointAt(path).has_value();
        AiAnswer answer =
            known ? AiAnswer::failure(405, "method_not_allowed", "This endpoint takes POST only.")
                  : AiAnswer::failure(404, "not_found", "There is nothing here.");
        send(responder, answer);
        logAccess(clientOf(request), methodName(request.method()), known ? path : "(unknown path)",
                  answer.status, 0, request.body().size());
    }
};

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
    if (!address.setAddress(QString::fromStdString(impl_->options.host))) {
        return Result<int>::failure("\"" + impl_->options.host + "\" is not an IP address.");
    }
    auto* tcp = new GuardedTcpServer(
        MAX_PHOTO_BODY_BYTES, [this](const QTcpSocket& socket, qint64 received) {
            impl_->logAccess(socket.peerAddress().toString().toStdString(), "-", "(refused body)",
                             413, 0, received);
        });
    tcp->setParent(&impl_->http);
    if (!tcp->listen(address, static_cast<quint16>(impl_->options.port))) {
        std::string reason = tcp->errorString().toStdString();
        delete tcp;
        return Result<int>::failure("cannot listen on " + impl_->options.host + ":" +
                                    std::to_string(impl_->options.port) + ": " + reason);
    }
    impl_->http.bind(tcp);
    QObject::connect(tcp, &QTcpServer::newConnection, tcp, [tcp] { tcp->watchTakenConnections(); });
    impl_->tcp = tcp;
    return Result<int>::success(tcp->serverPort());
}

void BackendServer::close() {
    if (impl_->tcp) impl_->tcp->close();
    impl_->pool.waitForDone();
}

}  // namespace voltaro::backend
