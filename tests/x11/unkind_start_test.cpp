// The real program started where the system is unkind: a lock that cannot be made,
// idle peers on its socket, a second start while it loads, a tray that comes later, a
// browser module that is not its own.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QStringList visibleWindowIds(qint64 pid, const QString& display = {}) {
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), ""});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Whether a copy holds the lock in that runtime folder.
bool lockHeld(const QString& runtime) {
    const int fd = ::open(QFile::encodeName(runtime + "/Quorvane.lock").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

int connectTo(const QString& socketPath, bool block) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(socketPath);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (block ? 0 : SOCK_NONBLOCK), 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class UnkindStart : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }

    void oneTextNote(const QByteArray& text = "alpha\n") {
        writeAll(prog.path("a.txt"), text);
        writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8());
    }

    QString findStrip(QProcess* p, int ms = 8000) {
        std::optional<QString> id;
        xt::waitFor([&] { return bool(id = xt::stripWindow(p->processId())); }, ms);
        return id.value_or(QString());
    }

    void openStrip(const QString& id) {
        const QRect g = xt::geometry(id);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
    }

    xt::Program prog;
};

// The lock cannot be made: said on stderr and in a message box, and a failure status;
// never the quiet exit of a second start.
TEST_F(UnkindStart, ALockThatCannotBeMadeIsSaidAndEndsWithAFailure) {
    QDir().mkpath(prog.path("elsewhere"));
    const struct {
        const char* name;
        std::function<void(const QString& runtime)> plant;
    } cases[] = {
        {"the lock is a folder", [](const QString& r) { QDir().mkdir(r + "/Quorvane.lock"); }},
        {"the lock is a link", [&](const QString& r) {
             QFile::link(prog.path("elsewhere/lock"), r + "/Quorvane.lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(prog.runtime()).removeRecursively();
        QDir().mkdir(prog.runtime());
        QFile::setPermissions(prog.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        c.plant(prog.runtime());
        oneTextNote();
        QProcess* p = prog.start();
        QStringList box;
        ASSERT_TRUE(xt::waitFor([&] { return !(box = visibleWindowIds(p->processId())).isEmpty(); }))
            << "no message box; ended with " << p->exitCode();
        // Its OK button, by the keyboard; again until the box takes the key.
        ASSERT_TRUE(xt::waitFor([&] {
            xt::xdo({"windowactivate", "--sync", box.first()});
            xt::xdo({"key", "Return"});
            return p->waitForFinished(300);
        }, 15000));
        EXPECT_NE(p->exitCode(), 0);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_TRUE(err.contains("無法啟動") && err.contains("Quorvane.lock")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(prog.path("elsewhere/lock")));
    }
}

// Peers that connect and say nothing do not hold the window up, and a later start is
// still heard.
TEST_F(UnkindStart, IdlePeersOnTheSocketDoNotFreezeTheWindow) {
    oneTextNote();
    QProcess* first = prog.start();
    const QString id = findStrip(first);
    ASSERT_FALSE(id.isEmpty());
    const QString sock = prog.runtime() + "/Quorvane.sock";
    ASSERT_TRUE(xt::waitFor([&] { return QFileInfo::exists(sock); }));

    // 80 peers, each waiting in connect() until it is taken, then silent.
    constexpr int kPeers = 80;
    std::vector<int> fds(kPeers, -1);
    std::atomic<int> connected{0};
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.emplace_back([&, i] {
            fds[size_t(i)] = connectTo(sock, true);
            ++connected;
        });
    xt::waitFor([&] { return connected == kPeers; }, 3000);

    // The strip opens under the pointer while they sit there.
    openStrip(id);
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(id).width() == 275; }));
    for (auto& t : peers) t.join();
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A second start while the first copy still reads its notes: its strip is shown once
// they are in.
TEST_F(UnkindStart, ASecondStartWhileTheFirstLoadsIsHonouredAfterLoading) {
    // A long notes list keeps the first copy loading for a while (a big note no longer
    // does: its text is read once the strip opens).
    writeAll(prog.path("a.txt"), "alpha\n");
    QByteArray list = QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8();
    for (int i = 0; i < 200000; ++i)
        list += "[網頁 " + QByteArray::number(i) + "]\nComponent=0\nFileName=https://example.org/" + QByteArray::number(i) + "\n";
    writeAll(prog.registry(), list);
    QProcess* first = prog.start();
    ASSERT_TRUE(xt::waitFor([&] { return lockHeld(prog.runtime()); }));
    QProcess* second = prog.start();
    const bool stillLoading = !xt::stripWindow(first->processId());
    // The second copy ends once the first has taken its request, after the notes are in.
    ASSERT_TRUE(second->waitForFinished(120000));
    EXPECT_EQ(second->exitCode(), 0);
    const QString id = findStrip(first, 120000);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(stillLoading) << "the first copy was done before the second start";
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(id).width() == 275; }, 20000));
}

// A display of our own without a tray: the program first, the tray after it.
class LateTray : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X11();
        // The X server picks a free display itself: runs of other users, or at once, never meet.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb did not start";
        ASSERT_TRUE(xt::waitFor([&] { return xvfb.canReadLine() || (xvfb.waitForReadyRead(100) && xvfb.canReadLine()); },
                                30000))
            << "Xvfb gave no display number: " << xvfb.readAllStandardError().toStdString();
        display = ':' + QString::fromUtf8(xvfb.readLine()).trimmed();
    }
    void TearDown() override {
        for (QProcess* p : {&tray, &xvfb})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) p->kill(), p->waitForFinished(3000);
            }
    }
    QString display;
    QProcess xvfb, tray;
    xt::Program prog;
};

TEST_F(LateTray, TheIconComesWhenTheTrayStartsAfterTheProgram) {
    writeAll(prog.path("a.txt"), "alpha\n");
    writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8());
    QProcess* p = prog.start({{"DISPLAY", display}});
    ASSERT_TRUE(xt::waitFor([&] { return !visibleWindowIds(p->processId(), display).isEmpty(); }, 30000));
    QThread::msleep(500);  // the program has settled without a tray
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tray.setProcessEnvironment(env);
    tray.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                          "--height", "24"});
    ASSERT_TRUE(tray.waitForStarted(5000));
    // The icon: a small window of the program's, inside the tray at the bottom.
    auto icon = [&] {
        for (const QString& id : visibleWindowIds(p->processId(), display)) {
            QProcess info;
            info.setProcessEnvironment(env);
            info.start("xwininfo", {"-id", id});
            info.waitForFinished(5000);
            const QString out = QString::fromUtf8(info.readAllStandardOutput());
            const int w = QRegularExpression("Width:\\s+(\\d+)").match(out).captured(1).toInt();
            const int y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(out).captured(1).toInt();
            if (w > 0 && w <= 64 && y >= 1024 - 64) return true;
        }
        return false;
    };
    EXPECT_TRUE(xt::waitFor(icon, 10000));
}

// The program loads its browser module only from its own folders: not from the build
// tree, not from a path in the environment.
TEST_F(UnkindStart, TheBrowserModuleComesOnlyFromTheProgramsOwnFolders) {
    QFile::remove(prog.path("libquorvane_webview.so"));
    writeAll(prog.path("page.html"), "<html><body>page</body></html>");
    writeAll(prog.registry(), QString("[W]\nComponent=0\nFileName=%1\n").arg(prog.path("page.html")).toUtf8());
    const QString built = QStringLiteral(QUORVANE_BUILD_DIR "/libquorvane_webview.so");
    ASSERT_TRUE(QFileInfo::exists(built));
    QProcess* p = prog.start({{"QUORVANE_WEBVIEW_MODULE", built}});
    const QString id = findStrip(p);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    // The view is tried: the failure is said in a box of its own.
    ASSERT_TRUE(xt::waitFor([&] { return visibleWindowIds(p->processId()).size() >= 2; }, 20000));
    QFile maps(QString("/proc/%1/maps").arg(p->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libquorvane_webview")) << "loaded a module from outside its folders";
    QFile binary(prog.path("quorvane"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray bytes = binary.readAll();
    EXPECT_FALSE(bytes.contains("QUORVANE_WEBVIEW_MODULE"));
    EXPECT_FALSE(bytes.contains(built.toUtf8()));
}

}  // namespace
