#pragma once
// One copy per user. The lock is an flock() on a file in the user's runtime folder, and
// one more, for the notes list the copy works on, on a file in a private folder of the
// user's in the shared temporary folder (/tmp/quorvane-UID), which every start takes too,
// whatever runtime folder it was given (a start after su or from cron has none): two
// copies never write the same notes list and reminders. The kernel drops the locks when
// the process ends, however it ends, so a crash never blocks the next start. The second
// lock file names the running copy's socket, so that a start with another runtime folder
// still reaches it.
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
    // A copy that is ending says so, and keeps the request: the later start then waits as
    // long as the ending takes (a question at the exit may be up for minutes): Ended once
    // it has gone, Shown if the user chose to stay.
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
    // What the copy works on (its notes list): the lock in the shared temporary folder is
    // this one's. Empty: one for the user.
    void setSharedKey(const QString& key);

signals:
    void anotherStart();
    void findAsked();  // a later start with --find (instead of anotherStart)

private:
    // The folder of the lock and the socket; empty (and error_ set) when none is safe.
    QString runtimeDir() const;
    // The private folder in the shared temporary folder; empty (and error_ set) when it is
    // not safe to use.
    QString sharedDir() const;
    QString sharedLockPath() const;
    // The socket the copy holding the shared lock listens on, as its lock file names it.
    QString recordedSocket() const;
    void answerHeldPeers();
    bool lockHeldElsewhere() const;
    void acceptPeers();
    void readPeer(int peer);
    void dropPeer(int peer);

    QString name_;
    QString sharedName_;  // the shared lock's file name without ".lock"
    QString sharedTemp_ = QStringLiteral("/tmp");
    mutable QString error_;
    int fd_ = -1;
    int sharedFd_ = -1;  // the lock in the shared temporary folder (-1: the same file as fd_'s, or none)
    int listenFd_ = -1;
    class QTimer* heldTimer_ = nullptr;  // while starts wait for the ending: is it over?
    QSocketNotifier* notifier_ = nullptr;
    struct Peer;
    QList<Peer*> peers_;
    std::function<bool()> takesRequests_;
};
