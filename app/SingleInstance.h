#pragma once
// One copy per user. The lock is an flock() on a file in the user's runtime folder:
// the kernel drops it when the process ends, however it ends, so a crash never
// blocks the next start.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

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

    // Second copy: asks the running one to show itself and waits for its answer. Works
    // without an event loop. A copy that is still starting is waited for (it answers once
    // its notes are in); one that is ending closes without answering, and once it has let
    // go of the lock the answer is Ended: the caller takes the lock and starts itself.
    enum class Answer {
        Shown,     // the running copy took the request: its strip opens
        Ended,     // nobody holds the lock any more
        NoAnswer,  // the copy holding the lock did not answer within timeoutMs; error() says why
    };
    // find: the running copy opens its find field too (quorvane --find).
    Answer askRunningCopyToShow(int timeoutMs = 30000, bool find = false) const;
    // First copy: listens for later starts (a socket of the user's own; a peer of another
    // user is turned away). Peers are read as they write, never waited for; each request
    // is answered at once. False, with error() set, when no socket could be made.
    bool listen();

    // While this returns false (the program is ending), requests are left unanswered:
    // the later start waits for the lock and starts itself.
    void setTakesRequests(std::function<bool()> f) { takesRequests_ = std::move(f); }

    QString lockPath() const;
    QString socketPath() const;

    // Where the private folder is made when there is no runtime folder ("/tmp").
    void setSharedTempDir(const QString& dir) { sharedTemp_ = dir; }

signals:
    void anotherStart();
    void findAsked();  // a later start with --find (instead of anotherStart)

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
    std::function<bool()> takesRequests_;
};
