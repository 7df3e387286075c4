// One copy per user: the lock, and the socket through which a second start opens the strip.
#include "app/SingleInstance.h"

#include "core/file_io.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kFindRequest[] = "find\n";  // as "show", and the find field opens
constexpr char kShowAnswer[] = "ok\n";
constexpr char kEndingAnswer[] = "ending\n";

// The socket's address. A path longer than an address holds (a deep runtime folder) is
// reached through a descriptor of its folder: /proc/self/fd/N/<name>.
class SocketAddress {
public:
    SocketAddress(const QString& dir, const QString& file) {
        std::memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        QByteArray path = QFile::encodeName(dir + '/' + file);
        if (size_t(path.size()) >= sizeof addr_.sun_path) {
            dirFd_ = ::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd_ < 0) {
                error_ = errno;
                return;
            }
            path = "/proc/self/fd/" + QByteArray::number(dirFd_) + '/' + QFile::encodeName(file);
            if (size_t(path.size()) >= sizeof addr_.sun_path) {
                error_ = ENAMETOOLONG;
                return;
            }
        }
        std::memcpy(addr_.sun_path, path.constData(), size_t(path.size()));
        ok_ = true;
    }
    ~SocketAddress() {
        if (dirFd_ >= 0) ::close(dirFd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool ok() const { return ok_; }
    int error() const { return error_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

private:
    sockaddr_un addr_{};
    int dirFd_ = -1;
    int error_ = 0;
    bool ok_ = false;
};

}  // namespace

// A later start that connected and has not yet written its request.
struct SingleInstance::Peer {
    quint64 serial = 0;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray got;
    bool held = false;  // asked while this copy was ending: answered when the ending is over
};

namespace {

constexpr int kMaxPeers = 32;          // idle peers kept; the oldest goes for a new one
constexpr int kPeerPatienceMs = 3000;  // a peer that says nothing this long is dropped
quint64 peerSerial = 0;

QString reasonOf(int error) { return QString::fromStdString(qv::describeError(error)); }

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name), sharedName_(name) {}

void SingleInstance::setSharedKey(const QString& key) {
    if (key.isEmpty()) {
        sharedName_ = name_;
        return;
    }
    const QFileInfo info(key);
    const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    sharedName_ = name_ + '-' +
                  QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::runtimeDir() const {
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    struct stat st {};
    if (!xdg.isEmpty() && ::stat(QFile::encodeName(xdg).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (st.st_uid != ::getuid()) {
            error_ = QStringLiteral("執行期資料夾「%1」不屬於您（XDG_RUNTIME_DIR 可能是另一位使用者的）").arg(xdg);
            return {};
        }
        return xdg;
    }
    // No runtime folder: a private folder of our own in the shared temporary folder.
    return sharedDir();
}

QString SingleInstance::sharedDir() const {
    struct stat st {};
    // A private folder of our own in the shared temporary folder, never one that someone
    // else made or that leads elsewhere.
    const QString dir = QStringLiteral("%1/quorvane-%2").arg(sharedTemp_).arg(::getuid());
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error_ = QStringLiteral("無法建立資料夾「%1」：%2").arg(dir, reasonOf(errno));
        return {};
    }
    if (::lstat(path.constData(), &st) != 0) {
        error_ = QStringLiteral("無法檢查資料夾「%1」：%2").arg(dir, reasonOf(errno));
        return {};
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        error_ = QStringLiteral("「%1」不是資料夾（可能是別人放的檔案或連結），不予使用").arg(dir);
        return {};
    }
    if (st.st_uid != ::getuid()) {
        error_ = QStringLiteral("資料夾「%1」屬於另一位使用者，不予使用").arg(dir);
        return {};
    }
    if ((st.st_mode & 077) != 0) {
        error_ = QStringLiteral("資料夾「%1」其他人也能存取（權限 %2），不予使用")
                     .arg(dir)
                     .arg(QString::number(st.st_mode & 0777, 8));
        return {};
    }
    return dir;
}

QString SingleInstance::lockPath() const { return runtimeDir() + '/' + name_ + QStringLiteral(".lock"); }

QString SingleInstance::socketPath() const { return runtimeDir() + '/' + name_ + QStringLiteral(".sock"); }

QString SingleInstance::sharedLockPath() const {
    const QString dir = sharedDir();
    return dir.isEmpty() ? QString() : dir + '/' + sharedName_ + QStringLiteral(".lock");
}

namespace {

// Takes the lock file at path: its descriptor in fd, or -1 with error set.
SingleInstance::Lock lockFile(const QString& lock, int& fd, QString& error) {
    fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = QStringLiteral("無法建立鎖定檔「%1」：%2").arg(lock, reasonOf(errno));
        return SingleInstance::Lock::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        // Someone else's file is not our lock, and its being held says nothing about us.
        ::close(fd);
        fd = -1;
        error = QStringLiteral("鎖定檔「%1」不是您的一般檔案，不予使用").arg(lock);
        return SingleInstance::Lock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        fd = -1;
        if (e == EWOULDBLOCK) return SingleInstance::Lock::HeldByAnotherCopy;
        error = QStringLiteral("無法鎖定「%1」：%2").arg(lock, reasonOf(e));
        return SingleInstance::Lock::Failed;
    }
    return SingleInstance::Lock::Acquired;
}

bool heldElsewhere(const QString& lock) {
    if (lock.isEmpty()) return false;
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

SingleInstance::Lock SingleInstance::tryAcquire() {
    if (fd_ >= 0) return Lock::Acquired;
    error_.clear();
    const QString dir = runtimeDir();
    if (dir.isEmpty()) return Lock::Failed;
    const QString lock = dir + '/' + name_ + QStringLiteral(".lock");
    // The shared one first: a copy started with another runtime folder (or none) holds it.
    // Where it cannot be used (someone else's folder) the runtime folder's lock stands alone.
    QString sharedError;
    const QString shared = sharedLockPath();
    if (!shared.isEmpty() && shared != lock) {
        int fd = -1;
        const Lock got = lockFile(shared, fd, sharedError);
        if (got == Lock::HeldByAnotherCopy) return got;
        sharedFd_ = fd;
    }
    int fd = -1;
    const Lock got = lockFile(lock, fd, error_);
    if (got != Lock::Acquired) {
        if (sharedFd_ >= 0) ::close(sharedFd_);
        sharedFd_ = -1;
        return got;
    }
    fd_ = fd;
    error_.clear();
    return Lock::Acquired;
}

QString SingleInstance::recordedSocket() const {
    const QString shared = sharedLockPath();
    if (shared.isEmpty()) return {};
    const qv::ReadResult r = qv::readFileBounded(QFile::encodeName(shared).toStdString(), 4096);
    if (r.status != qv::ReadResult::Ok) return {};
    const QString path = QFile::decodeName(QByteArray::fromStdString(r.bytes)).trimmed();
    // Only a socket of ours: named as ours, in a folder, absolute.
    if (!path.startsWith('/') || !path.endsWith('/' + name_ + QStringLiteral(".sock"))) return {};
    return path;
}

void SingleInstance::release() {
    while (!peers_.isEmpty()) dropPeer(peers_.first()->fd);
    delete notifier_;
    notifier_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (fd_ >= 0) {
        if (::ftruncate(fd_, 0) != 0) {
        }
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    if (sharedFd_ >= 0) {
        if (::ftruncate(sharedFd_, 0) != 0) {
        }
        ::flock(sharedFd_, LOCK_UN);
        ::close(sharedFd_);
        sharedFd_ = -1;
    }
}

SingleInstance::Answer SingleInstance::askRunningCopyToShow(int timeoutMs, bool find) const {
    const char* request = find ? kFindRequest : kShowRequest;
    static_assert(sizeof kFindRequest == sizeof kShowRequest, "one length for every request");
    error_.clear();
    QString dir = runtimeDir();
    if (dir.isEmpty()) return Answer::NoAnswer;
    // The running copy may have been given another runtime folder (or none): its socket
    // is where its lock file says.
    const QString recorded = recordedSocket();
    if (!recorded.isEmpty()) dir = QFileInfo(recorded).path();
    const SocketAddress addr(dir, name_ + QStringLiteral(".sock"));
    if (!addr.ok()) {
        error_ = QStringLiteral("無法連到執行中的 Quorvane（%1/%2.sock）：%3").arg(dir, name_, reasonOf(addr.error()));
        return Answer::NoAnswer;
    }
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return int(std::max<qint64>(0, timeoutMs - waited.elapsed())); };
    for (;;) {
        // Once nobody holds the lock there is nobody to ask: the caller starts itself.
        if (!lockHeldElsewhere()) return Answer::Ended;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error_ = QStringLiteral("無法建立通訊端：%1").arg(reasonOf(errno));
            return Answer::NoAnswer;
        }
        if (::connect(fd, addr.get(), addr.size()) == 0) {
            if (::send(fd, request, sizeof kShowRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kShowRequest - 1)) {
                // The answer comes once the running copy's loop reads the request (after
                // its notes are in, if it is still starting). A copy that is ending
                // closes its socket instead, unread.
                QByteArray got;
                for (;;) {
                    pollfd p{fd, POLLIN, 0};
                    const int r = ::poll(&p, 1, std::min(left(), 100));
                    if (r < 0 && errno == EINTR) continue;
                    if (r == 0) {
                        if (left() == 0) break;
                        continue;
                    }
                    char buf[8];
                    const ssize_t n = r > 0 ? ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) : -1;
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                    if (n <= 0) break;  // closed without an answer
                    got.append(buf, int(n));
                    if (got.startsWith("ok")) {
                        ::close(fd);
                        return Answer::Shown;
                    }
                    if (got.startsWith("ending\n")) {
                        // The copy is ending (its exit may wait on a question): as long as
                        // that takes, no deadline. It answers if the user stays, and its
                        // socket closes when it has gone.
                        for (got.clear();;) {
                            pollfd q{fd, POLLIN, 0};
                            if (::poll(&q, 1, -1) < 0) {
                                if (errno == EINTR) continue;
                                break;
                            }
                            const ssize_t m = ::recv(fd, buf, sizeof buf, 0);
                            if (m < 0 && errno == EINTR) continue;
                            if (m <= 0) break;
                            got.append(buf, int(m));
                            if (got.startsWith("ok")) {
                                ::close(fd);
                                return Answer::Shown;
                            }
                        }
                        ::close(fd);
                        // Gone, or letting go of the locks now: waited for, not polled.
                        for (const QString& lock : {lockPath(), sharedLockPath()}) {
                            const int l = lock.isEmpty() ? -1 : ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                            if (l < 0) continue;
                            while (::flock(l, LOCK_SH) != 0 && errno == EINTR) {
                            }
                            ::close(l);
                        }
                        return Answer::Ended;
                    }
                }
            }
        } else {
            const int e = errno;
            // ENOENT, ECONNREFUSED: the copy holding the lock is still starting (not
            // listening yet) or already ending (listening no more).
            if (e != ENOENT && e != ECONNREFUSED && e != EAGAIN) {
                ::close(fd);
                error_ = QStringLiteral("無法連到執行中的 Quorvane：%1").arg(reasonOf(e));
                return Answer::NoAnswer;
            }
        }
        ::close(fd);
        if (left() == 0) {
            error_ = QStringLiteral("執行中的 Quorvane %1 秒內沒有回應").arg(timeoutMs / 1000);
            return Answer::NoAnswer;
        }
        ::usleep(50 * 1000);
    }
}

bool SingleInstance::lockHeldElsewhere() const {
    const QString shared = sharedLockPath();
    return heldElsewhere(lockPath()) || (shared != lockPath() && heldElsewhere(shared));
}

bool SingleInstance::listen() {
    if (listenFd_ >= 0) return true;
    if (fd_ < 0) return false;
    error_.clear();
    const QString dir = runtimeDir();
    if (dir.isEmpty()) return false;
    const SocketAddress addr(dir, name_ + QStringLiteral(".sock"));
    const QString path = dir + '/' + name_ + QStringLiteral(".sock");
    const auto fail = [&](int e) {
        error_ = QStringLiteral("無法建立通訊端「%1」，再次啟動時無法開啟這裡的便條：%2").arg(path, reasonOf(e));
        return false;
    };
    if (!addr.ok()) return fail(addr.error());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(errno);
    // We hold the lock, so a socket file left behind is a dead copy's.
    ::unlink(QFile::encodeName(path).constData());
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(fd, addr.get(), addr.size()) == 0;
    const int e = errno;
    ::umask(old);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        const int why = bound ? errno : e;
        ::close(fd);
        return fail(why);
    }
    listenFd_ = fd;
    // Named in the shared lock file, for a start that was given another runtime folder.
    for (const int lockFd : {fd_, sharedFd_}) {
        const QByteArray named = QFile::encodeName(path) + '\n';
        if (lockFd >= 0 && (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, named.constData(), size_t(named.size()), 0) < 0)) {
        }
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
    return true;
}

void SingleInstance::acceptPeers() {
    for (;;) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            ::close(peer);
            continue;
        }
        if (peers_.size() >= kMaxPeers) dropPeer(peers_.first()->fd);
        auto* p = new Peer;
        p->serial = ++peerSerial;
        p->fd = peer;
        p->notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        connect(p->notifier, &QSocketNotifier::activated, this, [this, peer] { readPeer(peer); });
        peers_.append(p);
        QTimer::singleShot(kPeerPatienceMs, this, [this, serial = p->serial] {
            for (Peer* q : peers_)
                if (q->serial == serial && !q->held) return dropPeer(q->fd);
        });
        readPeer(peer);  // the request is often there already
    }
}

// Reads what the peer has sent so far, without waiting for more.
void SingleInstance::readPeer(int peer) {
    Peer* p = nullptr;
    for (Peer* q : peers_)
        if (q->fd == peer) p = q;
    if (!p) return;
    char buf[16];
    if (p->held) {
        // Waiting for the ending: only its going away is read.
        const ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropPeer(peer);
        return;
    }
    for (;;) {
        const ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            p->got.append(buf, int(n));
            if (p->got.size() >= 4) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;  // later
        break;  // the peer closed, or failed
    }
    const bool find = p->got.startsWith("find");
    const bool show = find || p->got.startsWith("show");
    if (show && takesRequests_ && !takesRequests_()) {
        // Ending: said, and the request kept until the ending is over (the socket closes
        // when this copy has gone; the strip shows if the user chose to stay).
        [[maybe_unused]] const ssize_t sent =
            ::send(peer, kEndingAnswer, sizeof kEndingAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        p->held = true;
        if (!heldTimer_) {
            heldTimer_ = new QTimer(this);
            heldTimer_->setInterval(1000);
            connect(heldTimer_, &QTimer::timeout, this, &SingleInstance::answerHeldPeers);
        }
        heldTimer_->start();
        return;
    }
    // The answer tells the later start that its request was taken; without it, it waits
    // for this copy to end and starts itself.
    if (show) {
        [[maybe_unused]] const ssize_t sent =
            ::send(peer, kShowAnswer, sizeof kShowAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    dropPeer(peer);
    if (find)
        emit findAsked();
    else if (show)
        emit anotherStart();
}

void SingleInstance::dropPeer(int peer) {
    for (int i = 0; i < peers_.size(); ++i) {
        Peer* p = peers_.at(i);
        if (p->fd != peer) continue;
        peers_.removeAt(i);
        // May be the notifier whose signal is running.
        p->notifier->setEnabled(false);
        p->notifier->deleteLater();
        ::close(p->fd);
        delete p;
        return;
    }
}

void SingleInstance::answerHeldPeers() {
    // Looked at once a second, only while a start waits during the ending.
    if (takesRequests_ && !takesRequests_()) return;
    heldTimer_->stop();
    bool any = false;
    bool find = false;
    for (int i = peers_.size() - 1; i >= 0; --i) {
        Peer* p = peers_.at(i);
        if (!p->held) continue;
        find = find || p->got.startsWith("find");
        [[maybe_unused]] const ssize_t sent = ::send(p->fd, kShowAnswer, sizeof kShowAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        dropPeer(p->fd);
        any = true;
    }
    if (find)
        emit findAsked();
    else if (any)
        emit anotherStart();
}
