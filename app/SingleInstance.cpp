#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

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

bool socketAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray bytes = QFile::encodeName(path);
    if (size_t(bytes.size()) >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::runtimeDir() const {
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!xdg.isEmpty() && QDir(xdg).exists()) return xdg;
    // No runtime folder: a private folder of our own in /tmp.
    const QString dir = QStringLiteral("/tmp/quorvane-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString SingleInstance::lockPath() const { return runtimeDir() + '/' + name_ + QStringLiteral(".lock"); }

QString SingleInstance::socketPath() const { return runtimeDir() + '/' + name_ + QStringLiteral(".sock"); }

bool SingleInstance::acquire() {
    if (fd_ >= 0) return true;
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // Someone else's file in a shared folder is not our lock.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::release() {
    delete notifier_;
    notifier_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool SingleInstance::askRunningCopyToShow(int timeoutMs) const {
    sockaddr_un addr{};
    if (!socketAddress(socketPath(), addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (ok) {
        pollfd p{fd, POLLOUT, 0};
        ok = ::poll(&p, 1, timeoutMs) == 1 &&
             ::send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kShowRequest - 1);
    }
    ::close(fd);
    return ok;
}

void SingleInstance::listen() {
    if (listenFd_ >= 0 || fd_ < 0) return;
    sockaddr_un addr{};
    if (!socketAddress(socketPath(), addr)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // We hold the lock, so a socket file left behind is a dead copy's.
    ::unlink(addr.sun_path);
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
}

void SingleInstance::acceptPeers() {
    for (;;) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        bool show = false;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid()) {
            // The second copy writes its request right after connecting; wait briefly.
            pollfd p{peer, POLLIN, 0};
            char buf[16] = {};
            if (::poll(&p, 1, 200) == 1 && ::recv(peer, buf, sizeof buf - 1, MSG_DONTWAIT) >= 4)
                show = std::strncmp(buf, "show", 4) == 0;
        }
        ::close(peer);
        if (show) emit anotherStart();
    }
}
