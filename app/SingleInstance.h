#pragma once
// One copy per user. The lock is an flock() on a file in the user's runtime folder:
// the kernel drops it when the process ends, however it ends, so a crash never
// blocks the next start.
#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = QStringLiteral("Quorvane"), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy now holds the lock; false when another copy does (or no lock can be made).
    bool acquire();
    void release();
    bool held() const { return fd_ >= 0; }

    // Second copy: asks the running one to show itself. Works without an event loop.
    bool askRunningCopyToShow(int timeoutMs = 1000) const;
    // First copy: listens for later starts (a socket of the user's own; a peer of another
    // user is turned away).
    void listen();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void anotherStart();

private:
    QString runtimeDir() const;
    void acceptPeers();

    QString name_;
    int fd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
