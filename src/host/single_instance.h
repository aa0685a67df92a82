#pragma once

#include <functional>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

namespace voltaro {

// At most one window per store: two windows would each write their whole project list over
// the other's. The first start on a store holds a lock file and listens on a local socket
// named after the store; a later start asks it to bring its window forward and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        First,       // this process has the store
        HandedOver,  // the process that has it brought its window forward
        NoAnswer,    // it is alive but did not answer in time
    };

    // The lock and the socket live in the user's runtime folder (XDG_RUNTIME_DIR), named by a
    // hash of the store's identity, so that even a store in a read-only folder gets one
    // window however its path is spelled: the file's device and inode (the same through a
    // symbolic or hard link), or, for a file not made yet, its canonical path. Other runtime
    // folders and machines are kept out by the holder written into the store itself.
    explicit SingleInstance(const QString& storePath, QObject* parent = nullptr);

    // Takes the store, or hands over to the process that has it, with the project files this
    // start was given (absolute paths) for it to open. A lock left by a process that died is
    // taken over; one still starting up is given answerMs to answer.
    Claim claim(int answerMs = 5000, const QStringList& files = {});
    // Asks the process answering on socket (another runtime folder's, found in the store) to
    // bring its window forward, giving it answerMs as it may still be starting up.
    static Claim handOver(const QString& socket, int answerMs = 5000,
                          const QStringList& files = {});
    // For the first: onRaise runs (on this thread) each time a later start asks for the
    // window, with the files that start was given.
    bool listen(std::function<void(const QStringList& files)> onRaise);

    const QString& name() const { return name_; }

  private:
    static bool askToRaise(const QString& socket, int waitMs, const QStringList& files);

    QString name_;
    QLockFile lock_;
    QLocalServer server_;
    std::function<void(const QStringList& files)> onRaise_;
};

}  // namespace voltaro
