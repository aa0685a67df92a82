/*
 * Runs a small HTTP server on the loopback address for tests, in a thread with its own event loop.
 * Bytes from a socket gather in a buffer until a whole request is there; it is then recorded,
 * answered from the canned replies or the handler, and the connection is closed. The test's thread
 * sets replies and reads the recordings while the server thread works, so one mutex guards the
 * handler, the replies, the recorded requests and the connection count.
 */
#include "test_backend.h"

#include <algorithm>
#include <cctype>
#include <future>

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace voltaro::testing {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// A whole request in buffer: parsed into request and removed from buffer.
bool takeRequest(QByteArray& buffer, RecordedRequest& request) {
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return false;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off
    // below.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    if (lines.isEmpty()) return false;
    const QList<QByteArray> start = lines.front().trimmed().split(' ');
    request = RecordedRequest{};
    if (start.size() >= 2) {
        request.method = start[0].toStdString();
        request.path = start[1].toStdString();
    }
    // A request without Content-Length is taken to have no body.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        std::string name = lines[i].left(colon).trimmed().toStdString();
        std::string value = lines[i].mid(colon + 1).trimmed().toStdString();
        if (sameName(name, "Content-Length")) length = std::stoll(value);
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    // The buffer is left untouched while the body is incomplete, so the next call parses the
    // headers again from the start. The 4 is the blank line's CR LF CR LF.
    if (buffer.size() < end + 4 + length) return false;
    request.body = buffer.mid(end + 4, length).toStdString();
    buffer.remove(0, end + 4 + length);
    return true;
}

QByteArray encode(const CannedReply& reply) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    // HTTP gives these two statuses no body, so the type, length and any body set in the reply are
    // left out.
    const bool bodyless = reply.status == 204 || reply.status == 304;
    if (!bodyless) {
        out += "Content-Type: " + QByteArray::fromStdString(reply.contentType) + "\r\n";
        out += "Content-Length: " + QByteArray::number(qsizetype(reply.body.size())) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!bodyless) out += QByteArray::fromStdString(reply.body);
    return out;
}

}  // namespace

// Names match without regard to case; the first match wins, and a missing header reads as empty.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return {};
}

struct TestBackend::Worker : QThread {
    TestBackend& owner;
    // Carries the port from the server thread to the constructor, with 0 meaning that listening
    // failed. It must be set on both paths of run(), or the constructor would wait for ever.
    std::promise<std::uint16_t> listening;

    explicit Worker(TestBackend& backend) : owner(backend) {}

    void run() override {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server]() {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                owner.noteConnection();
                // Shared with the readyRead handler, so the partial request outlives this loop and
                // each connection keeps its own.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
                    buffer->append(socket->readAll());
                    RecordedRequest request;
                    if (!takeRequest(*buffer, request)) return;
                    // Recorded before the reply is written, so a test that has its answer also
                    // finds the request in requests().
                    owner.record(request);
                    const CannedReply reply = owner.respond(request);
                    // The socket stays open with nothing sent, which lets a client run into its
                    // own timeout.
                    if (reply.hang) return;
                    socket->write(encode(reply));
                    // Closes only after the pending reply has been written out.
                    socket->disconnectFromHost();
                });
            }
        });
        // Set once the connection handler is in place; a client connecting before exec() runs
        // waits in the listen queue.
        listening.set_value(server.serverPort());
        exec();
    }
};

TestBackend::TestBackend() : worker_(std::make_unique<Worker>(*this)) {
    ensureCoreApplication();
    auto ready = worker_->listening.get_future();
    worker_->start();
    // Blocks until the server listens or has failed to, so port_ is settled when the constructor
    // returns.
    port_ = ready.get();
}

TestBackend::~TestBackend() {
    // Ends the event loop, then waits for the thread, which uses this object's members until it
    // finishes.
    worker_->quit();
    worker_->wait();
}

std::string TestBackend::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestBackend::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void TestBackend::answer(const std::string& path, CannedReply reply) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(reply);
}

std::vector<RecordedRequest> TestBackend::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestBackend::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

CannedReply TestBackend::respond(const RecordedRequest& request) {
    // The handler is copied under the lock and called outside it, so it may itself call requests()
    // or setHandler() without a deadlock. A canned answer for the exact path, query string
    // included, comes before the handler; with neither, a default reply goes out.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (auto it = answers_.find(request.path); it != answers_.end()) return it->second;
        handler = handler_;
    }
    return handler ? handler(request) : CannedReply{};
}

void TestBackend::noteConnection() {
    std::lock_guard lock(mutex_);
    ++connections_;
}

void TestBackend::record(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

// Lets the system pick a free port and releases it again, so connecting there is refused as long
// as nothing else takes the port. If listening fails, port 1 is returned instead.
std::uint16_t closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv, so they are static like the application
    // itself.
    static int argc = 1;
    static char name[] = "voltaro-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace voltaro::testing
