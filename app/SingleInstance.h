#pragma once
// One copy per user. The lock is an flock() on a file in the user's runtime folder:
// the kernel drops it when the process ends, however it ends, so a crash never
// blocks the next start.
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = QStringLiteral("Quorvane"), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Lock {
        Acquired,           // this copy now holds the lock
        HeldByAnotherCopy,  // another copy of this user holds it
        Failed,             // no lock could be made; error() says why
    };
    Lock tryAcquire();
    // True when this copy now holds the lock.
    bool acquire() { return tryAcquire() == Lock::Acquired; }
    void release();
    bool held() const { return fd_ >= 0; }
    // Why the last tryAcquire() failed, for the user.
    QString error() const { return error_; }

    // Second copy: asks the running one to show itself. Works without an event loop;
    // waits up to timeoutMs for a copy that is still starting to listen.
    bool askRunningCopyToShow(int timeoutMs = 2000) const;
    // First copy: listens for later starts (a socket of the user's own; a peer of another
    // user is turned away). Peers are read as they write, never waited for.
    void listen();

    QString lockPath() const;
    QString socketPath() const;

    // Where the private folder is made when there is no runtime folder ("/tmp").
    void setSharedTempDir(const QString& dir) { sharedTemp_ = dir; }

signals:
    void anotherStart();

private:
    // The folder of the lock and the socket; empty (and error_ set) when none is safe.
    QString runtimeDir() const;
    bool lockHeldElsewhere() const;
    void acceptPeers();
    void readPeer(int peer);
    void dropPeer(int peer);

    QString name_;
    QString sharedTemp_ = QStringLiteral("/tmp");
    mutable QString error_;
    int fd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct Peer;
    QList<Peer*> peers_;
};
