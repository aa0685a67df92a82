#pragma once
// The listening socket of the service and the rules every connection lives by before the HTTP
// server reads a byte of it: how many connections one client address and all clients together
// may hold, how long a request may take to arrive, how long an idle connection is kept, and
// the framing checks of RequestFramer (a refused request is answered here and never reaches a
// handler). A connection whose answer is being worked on is never timed out.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "backend/request_framer.h"

namespace voltaro::backend {

struct ConnectionLimits {
    int perClient = 256;           // a classroom behind one address, several connections each
    int total = 0;                 // 0: from the process's open-file limit
    int headerTimeoutMs = 10'000;  // from the first byte of a request to the end of its header
    int idleTimeoutMs = 5'000;     // a kept-alive connection with nothing to say
    int bodyStallMs = 30'000;      // a body that stops arriving
};

// The total a process may hold with its current open-file limit, keeping room for the files,
// pipes and model connections it needs besides.
int connectionsTheFileLimitAllows();

class ConnectionGuard final : public QTcpServer {
  public:
    // refused: a connection or request answered here (status, bytes received), for the log.
    using RefusalLog = std::function<void(const std::string& client, int status, qint64 bytes)>;

    ConnectionGuard(ConnectionLimits limits, std::size_t maxBodyBytes, RefusalLog refused);

    // Called after the HTTP server has taken new connections, so that this guard's second
    // slot runs after the server's own reading.
    void watchTakenConnections();

    // The connection whose request the HTTP server is reading now: its handlers run inside
    // that read, between this guard's two slots.
    QTcpSocket* socketBeingRead() const { return beingRead_; }

    // A request of the connection is being answered / its answer has been written.
    void requestTaken(QTcpSocket* socket);
    void answerWritten(QTcpSocket* socket);

    int openConnections() const { return static_cast<int>(states_.size()); }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    struct ConnectionState;

    void bytesArrived(QTcpSocket* socket, ConnectionState& state);
    void refuse(QTcpSocket* socket, ConnectionState& state, const FramingRefusal& refusal);
    void restartTimer(ConnectionState& state);
    void timedOut(QTcpSocket* socket, ConnectionState& state);

    ConnectionLimits limits_;
    std::size_t maxBodyBytes_;
    RefusalLog refused_;
    std::map<QTcpSocket*, std::shared_ptr<ConnectionState>> states_;
    std::map<std::string, int> perClient_;
    std::vector<QPointer<QTcpSocket>> fresh_;
    // Guarded on its own: the HTTP server may drop every connection of a socket it gives up on.
    QPointer<QTcpSocket> beingRead_;
};

// A complete HTTP/1.1 answer with a JSON error body that closes the connection.
QByteArray closingErrorAnswer(int status, const std::string& code, const std::string& message);

}  // namespace voltaro::backend
