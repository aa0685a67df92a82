#include "host/single_instance.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace voltaro {

namespace {

constexpr char RAISE[] = "raise\n";
constexpr char RAISED[] = "raised\n";
// Each file a later start was given comes before its RAISE, percent-encoded on one line.
constexpr char OPEN[] = "open ";

// In the user's own runtime folder: a lock or socket left by another user in a shared
// temporary folder could neither be taken over nor removed.
QString nameFor(const QString& storePath) {
    const std::string given = storePath.toStdString();
    std::string identity;
    struct stat info {};
    if (::stat(given.c_str(), &info) == 0) {
        identity = "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    } else {
        // Resolved as far as the folders exist.
        std::error_code code;
        std::filesystem::path canonical =
            std::filesystem::weakly_canonical(std::filesystem::absolute(given, code), code);
        if (code) canonical = std::filesystem::absolute(given, code).lexically_normal();
        identity = "path " + canonical.string();
    }
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha256)
            .toHex();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("voltaro-store-") +
                                 QString::fromLatin1(hash.left(24)));
}

}  // namespace

SingleInstance::SingleInstance(const QString& storePath, QObject* parent)
    : QObject(parent), name_(nameFor(storePath)), lock_(name_ + QStringLiteral(".lock")) {
    // Only a lock whose process is gone is stale; a running window keeps its store however
    // long it runs.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto files = std::make_shared<QStringList>();
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket, files]() {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine();
                    if (line.startsWith(OPEN) && line.endsWith('\n')) {
                        files->append(QString::fromUtf8(QByteArray::fromPercentEncoding(
                            line.mid(int(sizeof OPEN) - 1).chopped(1))));
                        continue;
                    }
                    if (line == RAISE) {
                        if (onRaise_) onRaise_(*files);
                        socket->write(RAISED);
                        socket->flush();
                    }
                    socket->disconnectFromServer();
                    return;
                }
            });
        }
    });
}

bool SingleInstance::askToRaise(const QString& name, int waitMs, const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(std::min(waitMs, 500))) return false;
    for (const QString& file : files) {
        socket.write(OPEN + file.toUtf8().toPercentEncoding() + '\n');
    }
    socket.write(RAISE);
    if (!socket.waitForBytesWritten(waitMs)) return false;
    QDeadlineTimer deadline(waitMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine() == RAISED;
}

SingleInstance::Claim SingleInstance::claim(int answerMs, const QStringList& files) {
    QDeadlineTimer deadline(answerMs);
    for (;;) {
        // tryLock removes a lock whose process has died: a crashed window's store is free.
        if (lock_.tryLock(0)) return Claim::First;
        if (askToRaise(name_, std::max(1, int(deadline.remainingTime())), files)) {
            return Claim::HandedOver;
        }
        // The holder may still be starting up, or be just closing.
        if (deadline.hasExpired()) return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

SingleInstance::Claim SingleInstance::handOver(const QString& socket, int answerMs,
                                               const QStringList& files) {
    QDeadlineTimer deadline(answerMs);
    for (;;) {
        if (askToRaise(socket, std::max(1, int(deadline.remainingTime())), files)) {
            return Claim::HandedOver;
        }
        if (deadline.hasExpired()) return Claim::NoAnswer;
        QThread::msleep(100);
    }
}

bool SingleInstance::listen(std::function<void(const QStringList& files)> onRaise) {
    onRaise_ = std::move(onRaise);
    // A socket file left by a crashed window would refuse the name; the lock says it is ours.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

}  // namespace voltaro
