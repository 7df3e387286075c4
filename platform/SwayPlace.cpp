// Asks sway, over its IPC socket, to put our X window where we placed it.
#include "platform/SwayPlace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QRect>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr int kTriesPerPlace = 3;
constexpr qint64 kAnswerMs = 5000;

// The one connection to sway, made at the first request; none when not under sway.
class SwayConnection : public QObject {
public:
    static SwayConnection* get() {
        static QPointer<SwayConnection> one;
        static bool tried = false;
        if (!tried && qApp) {
            tried = true;
            const int fd = connectToSway();
            if (fd >= 0) one = new SwayConnection(fd, qApp);
        }
        return one;
    }

    // Runs command, about X window id. The first time, sway is asked for its windows: only a
    // sway that has that window, of this very process, is ours (SWAYSOCK may name the sway of
    // another session, whose X server has windows of the same number). Until sway answers, the
    // latest command waits.
    void run(unsigned long window, const QByteArray& command) {
        if (fd_ < 0 || trust_ == Trust::No) return;
        if (trust_ == Trust::Yes) {
            send(kRunCommand, command);
            return;
        }
        waiting_ = command;
        if (trust_ == Trust::Asking && window == window_) return;
        window_ = window;
        trust_ = Trust::Asking;
        send(kGetTree, QByteArray());
    }

private:
    enum class Trust { Unknown, Asking, Yes, No };
    static constexpr uint32_t kRunCommand = 0;
    static constexpr uint32_t kGetTree = 4;
    static constexpr int kTreeAsks = 3;  // sway may not have mapped the window yet

    SwayConnection(int fd, QObject* parent) : QObject(parent), fd_(fd) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readReplies(); });
    }
    ~SwayConnection() override { close(); }

    static int connectToSway() {
        const char* path = std::getenv("SWAYSOCK");
        if (!path || !isOwnSocketPath(path)) return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(path) >= sizeof address.sun_path) return -1;
        std::strcpy(address.sun_path, path);
        // Never waits: a sway that does not take the connection at once is not asked.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        // The one listening there runs as this user too.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A message that the socket will not take now is lost (the next place asks again).
    void send(uint32_t type, const QByteArray& payload) {
        if (fd_ < 0) return;
        QByteArray message(kMagic, sizeof kMagic);
        const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        const ssize_t n = ::send(fd_, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL);
        if (n == message.size()) return;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (type == kGetTree) trust_ = Trust::Unknown;
            return;
        }
        close();  // sway went away, or a part of a message went: nothing more is sent
    }

    // Whether sway's tree holds X window window_ of this process.
    bool holdsOurWindow(const QJsonObject& node) const {
        if (node.value(QLatin1String("window")).toDouble(-1) == static_cast<double>(window_) &&
            node.value(QLatin1String("pid")).toInteger(-1) == static_cast<qint64>(::getpid()))
            return true;
        for (const char* list : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(list)).toArray())
                if (holdsOurWindow(child.toObject())) return true;
        return false;
    }

    void answered(uint32_t type, const QByteArray& reply) {
        if (type == kGetTree) {
            if (trust_ != Trust::Asking) return;
            if (holdsOurWindow(QJsonDocument::fromJson(reply).object())) {
                trust_ = Trust::Yes;
                send(kRunCommand, waiting_);
            } else {
                trust_ = ++treeAsks_ >= kTreeAsks ? Trust::No : Trust::Unknown;
            }
            waiting_.clear();
            return;
        }
        // sway answers each command with a list of results; a refusal is said once on stderr.
        if (!warned_ && (reply.contains("\"success\": false") || reply.contains("\"success\":false"))) {
            warned_ = true;
            qWarning("sway did not move the window: %s", reply.constData());
        }
    }

    void readReplies() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                replies_.append(buffer, static_cast<int>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            close();  // sway ended
            return;
        }
        const int headerSize = static_cast<int>(sizeof kMagic + 2 * sizeof(uint32_t));
        while (replies_.size() >= headerSize) {
            if (std::memcmp(replies_.constData(), kMagic, sizeof kMagic) != 0) {
                close();
                return;
            }
            uint32_t header[2] = {0, 0};
            std::memcpy(header, replies_.constData() + sizeof kMagic, sizeof header);
            if (header[0] > (64u << 20)) {
                close();
                return;
            }
            const int length = static_cast<int>(header[0]);
            if (replies_.size() < headerSize + length) break;
            const QByteArray reply = replies_.mid(headerSize, length);
            replies_.remove(0, headerSize + length);
            answered(header[1], reply);
        }
    }

    void close() {
        if (notifier_) notifier_->setEnabled(false);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray replies_;
    Trust trust_ = Trust::Unknown;
    unsigned long window_ = 0;
    QByteArray waiting_;
    int treeAsks_ = 0;
    bool warned_ = false;
};

// Watches one window: when sway has it elsewhere than its place, asks to have it there.
class SwayPlaceKeeper : public QObject {
public:
    explicit SwayPlaceKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("SwayPlaceKeeper"));
        window->installEventFilter(this);
    }

    void setPlace(const QRect& place) {
        if (place != place_) placed();
        place_ = place;
        askIfMoved();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show:
                placed();  // sway places a window that appears
                askLater();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                askLater();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void placed() {
        tries_ = 0;
        placedAt_.start();
    }

    // Moves come while the window is being placed too, before its new place is known here:
    // looked at once the event loop runs again.
    void askLater() {
        if (checkPending_) return;
        checkPending_ = true;
        QTimer::singleShot(0, this, [this] {
            checkPending_ = false;
            askIfMoved();
        });
    }

    void askIfMoved() {
        // Only once the X window exists and is shown: before that sway has no window to move.
        if (!window_->isVisible() || !window_->internalWinId()) return;
        if (window_->pos() == place_.topLeft()) {
            // Put back where it was placed: sway's answer to this placement is over. A move
            // after it is the user's own, through sway (a key bound to a move, its floating
            // modifier and a drag), and stays.
            if (tries_ > 0) placedAt_.invalidate();
            return;
        }
        if (tries_ >= kTriesPerPlace) return;
        // sway answers a placement at once (the time allows for our own event loop being busy
        // meanwhile, with a browser view say); a move long after it is the user's too.
        if (!placedAt_.isValid() || placedAt_.elapsed() > kAnswerMs) return;
        SwayConnection* sway = SwayConnection::get();
        if (!sway) return;
        ++tries_;
        // sway counts in the X server's pixels.
        const qreal ratio = window_->devicePixelRatioF();
        const auto x = static_cast<long>(std::lround(place_.x() * ratio));
        const auto y = static_cast<long>(std::lround(place_.y() * ratio));
        const auto id = static_cast<unsigned long>(window_->internalWinId());
        QByteArray criteria = "[id=" + QByteArray::number(id);
        const QString title = window_->windowTitle();
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
        if (plain.match(title).hasMatch()) criteria += " title=\"^" + title.toLatin1() + "$\"";
        sway->run(id, criteria + "] move absolute position " +
                  QByteArray::number(x) + " " + QByteArray::number(y));
    }

    QWidget* window_;
    QRect place_;
    int tries_ = 0;
    QElapsedTimer placedAt_;
    bool checkPending_ = false;
};

}  // namespace

bool isOwnSocketPath(const char* path) {
    if (!path || path[0] != '/') return false;
    struct stat st {};
    if (::lstat(path, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

void keepPlacedUnderSway(QWidget* window, const QRect& place) {
    // Not under sway (or not where it can be asked): nothing is watched or sent.
    if (!window || !SwayConnection::get()) return;
    auto* keeper = window->findChild<SwayPlaceKeeper*>(QStringLiteral("SwayPlaceKeeper"), Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new SwayPlaceKeeper(window);
    keeper->setPlace(place);
}
