// Which path the program takes as sway's IPC socket: SWAYSOCK comes from outside, so only a
// socket of this user, named by an absolute path and not through a link, is talked to.
#include "platform/SwayPlace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

// A listening socket at path, closed with the object.
struct Listening {
    explicit Listening(const QString& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        if (fd < 0 || p.size() >= static_cast<int>(sizeof a.sun_path)) return;
        std::memcpy(a.sun_path, p.constData(), static_cast<size_t>(p.size()));
        ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
    }
    ~Listening() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool ok = false;
};

}  // namespace

TEST(SwaySocket, TakesOnlyAnOwnSocketByItsAbsolutePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("sway-ipc.sock"));
    Listening server(socket);
    ASSERT_TRUE(server.ok);
    const QString link = dir.filePath(QStringLiteral("link.sock"));
    ASSERT_TRUE(QFile::link(socket, link));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString wasCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    struct Case {
        std::string what;
        std::string path;
        bool taken;
    } cases[] = {
        {"this user's socket", socket.toStdString(), true},
        {"a link to it", link.toStdString(), false},
        {"a plain file", plain.toStdString(), false},
        {"nothing there", dir.filePath(QStringLiteral("gone.sock")).toStdString(), false},
        {"a relative path", "sway-ipc.sock", false},
        {"an empty name", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOwnSocketPath(c.path.c_str()), c.taken) << c.what;
    EXPECT_FALSE(isOwnSocketPath(nullptr));
    QDir::setCurrent(wasCurrent);

    // Another user's socket (only root can make one here).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(socket.toLocal8Bit().constData(), 65534, 65534), 0);
        EXPECT_FALSE(isOwnSocketPath(socket.toLocal8Bit().constData())) << "another user's socket";
    } else {
        std::cout << "(another user's socket: not checked, that needs root)\n";
    }
}
