/*
 * Accepts sockets, counts them per client and in total, and checks each one's bytes before the
 * HTTP server reads them, leaving them in the buffer unless the request is refused. Two readyRead
 * slots enclose the server's own: bytesArrived runs first and feeds the framer, and the slot added
 * by watchTakenConnections runs last and notes what stayed unread. requestTaken and answerWritten
 * keep a busy count that holds off the time limits. One timer per connection serves the header,
 * body, idle and draining limits in turn.
 */
#include "backend/connection_guard.h"

#include <algorithm>

#include <sys/resource.h>

#include <QHostAddress>
#include <QTimer>

#include "ai/wire_format.h"

namespace voltaro::backend {

namespace {

// Kept free of connections for the process's own files, pipes and model requests.
constexpr int RESERVED_DESCRIPTORS = 64;
constexpr int MAX_CONNECTIONS = 4096;
// How long a refused client has to finish sending before the connection is closed.
constexpr int DRAIN_MS = 1000;

const char* reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace

// With a soft limit of 1024 descriptors this gives 1024 − 64 = 960. A limit of 40 would give −24
// and is raised to 16; an unlimited or unreadable one gives MAX_CONNECTIONS.
int connectionsTheFileLimitAllows() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return MAX_CONNECTIONS;
    }
    const auto usable = static_cast<long long>(limit.rlim_cur) - RESERVED_DESCRIPTORS;
    return static_cast<int>(std::clamp<long long>(usable, 16, MAX_CONNECTIONS));
}

QByteArray closingErrorAnswer(int status, const std::string& code, const std::string& message) {
    const QByteArray body = QByteArray::fromStdString(errorBody(code, message).dump());
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) +
                        "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (status == 503) answer += "Retry-After: 5\r\n";
    // The length is that of the dumped body in bytes, so it stays right when the message holds
    // characters beyond ASCII.
    return answer + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Shared between states_ and the slots connected to the socket, so a slot can still use it after
// the map entry is erased.
struct ConnectionGuard::ConnectionState {
    explicit ConnectionState(std::size_t maxBodyBytes) : framer(maxBodyBytes) {}
    RequestFramer framer;
    std::string client;
    qint64 kept = 0;  // bytes the HTTP server left unread after its last read
    int busy = 0;     // requests taken and not answered yet
    // Never cleared once set: from then on arriving bytes are thrown away and restartTimer does
    // nothing.
    bool refused = false;
    // Bytes discarded after the refusal; what refuse itself throws away is not counted.
    qint64 drained = 0;
    QTimer* timer = nullptr;
};

ConnectionGuard::ConnectionGuard(ConnectionLimits limits, std::size_t maxBodyBytes,
                                 RefusalLog refused)
    : limits_(limits), maxBodyBytes_(maxBodyBytes), refused_(std::move(refused)) {
    if (limits_.total <= 0) limits_.total = connectionsTheFileLimitAllows();
}

void ConnectionGuard::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Copied now because the socket no longer knows its peer once disconnected, and the count must
    // still be lowered then.
    const std::string client = socket->peerAddress().toString().toStdString();
    if (openConnections() >= limits_.total || perClient_[client] >= limits_.perClient) {
        // Answered at once, so that a flood of idle connections cannot starve anyone else.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(closingErrorAnswer(503, "too_many_connections",
                                         "Too many open connections; try again in a moment."));
        socket->disconnectFromHost();
        // Looking a client up creates its entry, so one that holds no connection is removed again.
        if (perClient_[client] == 0) perClient_.erase(client);
        refused_(client, 503, 0);
        return;
    }
    auto state = std::make_shared<ConnectionState>(maxBodyBytes_);
    state->client = client;
    state->timer = new QTimer(socket);
    state->timer->setSingleShot(true);
    states_[socket] = state;
    ++perClient_[client];
    QObject::connect(state->timer, &QTimer::timeout, socket,
                     [this, socket, state] { timedOut(socket, *state); });
    // Counts are released when the socket object is destroyed, not when it disconnects. The
    // pointer serves only as a key here, as the socket is already being torn down.
    QObject::connect(socket, &QObject::destroyed, this, [this, socket, client] {
        states_.erase(socket);
        if (--perClient_[client] <= 0) perClient_.erase(client);
        if (beingRead_ == socket) beingRead_ = nullptr;
    });
    // Connected before addPendingConnection hands the socket over: Qt runs slots in the order they
    // were connected, which puts this one ahead of the server's.
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [this, socket, state] { bytesArrived(socket, *state); });
    restartTimer(*state);
    fresh_.push_back(socket);
    addPendingConnection(socket);
}

// Must run once the server has connected its own readyRead slot, or kept would be noted before the
// server has read. Sockets deleted in the meantime are skipped.
void ConnectionGuard::watchTakenConnections() {
    for (const QPointer<QTcpSocket>& socket : fresh_) {
        if (!socket) continue;
        auto found = states_.find(socket.data());
        if (found == states_.end()) continue;
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket = socket.data(), state = found->second] {
                             state->kept = socket->bytesAvailable();
                             beingRead_ = nullptr;
                         });
    }
    fresh_.clear();
}

void ConnectionGuard::bytesArrived(QTcpSocket* socket, ConnectionState& state) {
    beingRead_ = socket;
    if (state.refused) {
        // Drained, so the client can finish sending (a body refused by its declared length
        // included) and read the answer; one that keeps on sending is cut off.
        state.drained += socket->readAll().size();
        if (state.drained > 2 * static_cast<qint64>(maxBodyBytes_)) {
            socket->abort();
        } else {
            state.timer->start(DRAIN_MS);
        }
        return;
    }
    const qint64 available = socket->bytesAvailable();
    if (available <= state.kept) return;
    // Only bytes the framer has not seen: with 100 left unread earlier and 250 available now, the
    // last 150 are fed. Feeding the rest again would count them twice.
    const QByteArray fresh = socket->peek(available).mid(static_cast<qsizetype>(state.kept));
    state.kept = available;
    if (auto refusal = state.framer.feed(std::string_view(fresh.constData(), fresh.size()))) {
        refuse(socket, state, *refusal);
        return;
    }
    restartTimer(state);
}

void ConnectionGuard::refuse(QTcpSocket* socket, ConnectionState& state,
                             const FramingRefusal& refusal) {
    state.refused = true;
    // Empties the buffer so that the server's slot, which runs next, finds nothing of the refused
    // request.
    socket->readAll();
    socket->write(closingErrorAnswer(refusal.status, refusal.code, refusal.message));
    state.timer->start(DRAIN_MS);
    refused_(state.client, refusal.status, static_cast<qint64>(state.framer.requestBytes()));
}

void ConnectionGuard::restartTimer(ConnectionState& state) {
    if (state.refused) return;
    if (state.busy > 0 && state.framer.betweenRequests()) {
        // Waiting for our own answer, not for the client.
        state.timer->stop();
    } else if (state.framer.betweenRequests()) {
        // A new connection gets the header limit for its first request; after that the idle limit
        // applies between requests.
        state.timer->start(state.framer.headersSeen() == 0 ? limits_.headerTimeoutMs
                                                           : limits_.idleTimeoutMs);
    } else if (state.framer.inHeader()) {
        // Counted from the request's first byte: trickling the header does not extend it.
        if (!state.timer->isActive() || state.timer->interval() != limits_.headerTimeoutMs) {
            state.timer->start(limits_.headerTimeoutMs);
        }
    } else {
        // Restarted whenever bytes arrive, so it limits a pause in the body and not the whole
        // transfer.
        state.timer->start(limits_.bodyStallMs);
    }
}

void ConnectionGuard::timedOut(QTcpSocket* socket, ConnectionState& state) {
    // Either the refusal was already sent or no request has begun, so the connection closes
    // without another answer.
    if (state.refused || state.framer.betweenRequests()) {
        socket->disconnectFromHost();
        return;
    }
    // A 408 now would get ahead of the answer an earlier request is still waiting for.
    if (state.busy > 0) return;
    state.refused = true;
    socket->write(
        closingErrorAnswer(408, "request_timeout", "The request did not arrive in time."));
    socket->disconnectFromHost();
    refused_(state.client, 408, static_cast<qint64>(state.framer.requestBytes()));
}

void ConnectionGuard::requestTaken(QTcpSocket* socket) {
    auto found = states_.find(socket);
    if (found == states_.end()) return;
    ++found->second->busy;
    restartTimer(*found->second);
}

void ConnectionGuard::answerWritten(QTcpSocket* socket) {
    auto found = states_.find(socket);
    if (found == states_.end()) return;
    // Held at zero, so a surplus call cannot make the count negative and hide a later request.
    found->second->busy = std::max(0, found->second->busy - 1);
    restartTimer(*found->second);
}

}  // namespace voltaro::backend
