// The installed program as a new user meets it, under Xvfb with openbox and a tray
// host: installed into a fresh prefix, started by its menu entry's command, its tray
// icon, a second start, a reminder's notification (to a notification service of our
// own on a private session bus) and its click, the tray's message when no service
// answers, the outline at a scale factor of 2, and a monitor that goes away.
#include "app/Screens.h"
#include "support/X11Display.h"
#include "support/SessionBus.h"
#include "x11/XTools.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Waits with the event loop running: the notification service below lives in this
// process. The bound is only against hanging.
bool spin(const std::function<bool()>& cond, int boundMs = 8000) { return spinUntil(cond, boundMs); }

using xt::readAll;
using xt::writeAll;

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    bool inMain = false;
    for (const QString& line : QString::fromUtf8(readAll(path)).split('\n')) {
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (inMain && eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// A session bus of our own, with nothing on it but what a test puts there.

// The desktop's notification service, as far as the program uses it.

// The program's visible top-level windows.
struct Window {
    QString id;
    QRect geometry;
};

QList<Window> visibleWindows(qint64 pid) {
    QList<Window> out;
    for (const QString& id : xt::tool("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), ""})
                                 .split('\n', Qt::SkipEmptyParts))
        out << Window{id, xt::geometry(id)};
    return out;
}

// Where the strip's window is: the program's window of the tab's or the strip's size
// (in device pixels at a scale). Found anew each time: the X window is made again
// when the first browser view comes.
QRect stripAt(QProcess* p, int scale = 1) {
    for (const Window& w : visibleWindows(p->processId()))
        if (w.geometry.size() == QSize(100, 50) * scale || w.geometry.size() == QSize(275, 435) * scale)
            return w.geometry;
    return {};
}

std::string describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

int skyBluePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - 166) < 12 && std::abs(qGreen(p) - 202) < 12 && std::abs(qBlue(p) - 240) < 12;
        }
    return n;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X11();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start("cmake", {"--install", QStringLiteral(QUORVANE_BUILD_DIR), "--prefix", prefix()});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
        QDir().mkpath(home() + "/.config");
        QDir().mkdir(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    }

    void TearDown() override {
        for (QProcess* p : procs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
            delete p;
        }
    }

    QString prefix() const { return dir.path() + "/prefix"; }
    QString home() const { return dir.path() + "/home"; }
    QString runtime() const { return dir.path() + "/runtime"; }
    QString config() const { return home() + "/.config"; }
    // Beside the program when its folder is the user's to write (root's, in a prefix
    // under /tmp); in the user's configuration folder otherwise.
    QString registry() const {
        const QString bin = prefix() + "/bin";
        return ::access(QFile::encodeName(bin).constData(), W_OK) == 0 ? bin + "/quorvane.ini"
                                                                        : config() + "/quorvane/quorvane.ini";
    }
    QString otherRegistry() const {
        return registry().startsWith(config()) ? prefix() + "/bin/quorvane.ini" : config() + "/quorvane/quorvane.ini";
    }

    // The menu entry's command, found on the PATH the way a launcher finds it.
    QProcess* startFromMenu(const QStringList& extraEnv = {}) {
        const QString exec = desktopEntry(prefix() + "/share/applications/quorvane.desktop").value("Exec");
        const QStringList words = exec.split(' ', Qt::SkipEmptyParts);
        const QString program = QStandardPaths::findExecutable(words.value(0), {prefix() + "/bin"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"QT_QPA_PLATFORM", "QUORVANE_X11_TESTS", "QUORVANE_WEBVIEW_MODULE", "QT_SCALE_FACTOR"})
            env.remove(v);
        env.insert("DISPLAY", qEnvironmentVariable("QUORVANE_TEST_DISPLAY"));
        env.insert("PATH", prefix() + "/bin:" + env.value("PATH"));
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        for (const QString& kv : extraEnv) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home());
        p->start(program, words.mid(1));
        p->waitForStarted(5000);
        procs << p;
        return p;
    }

    bool waitForStrip(QProcess* p, int scale = 1) {
        return spin([&] { return stripAt(p, scale).isValid(); });
    }

    // A text note, and a web note in front.
    void writeNotes() {
        writeAll(home() + "/page.html", "<html><body><h1>web note</h1></body></html>");
        writeAll(home() + "/list.txt", "milk\n");
        writeAll(registry(), QString("[網頁]\nComponent=0\nFileName=%1\n[購物清單]\nComponent=1\nFileName=%2\n")
                                 .arg(home() + "/page.html", home() + "/list.txt")
                                 .toUtf8());
        // Whatever is not the program's registry shows nothing of it.
        writeAll(otherRegistry(), QString("[不該出現]\nComponent=1\nFileName=%1\n").arg(home() + "/list.txt").toUtf8());
    }

    // Opens the tab by moving into it from the left.
    void openStrip(QProcess* p) {
        const QRect g = stripAt(p);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 30, g.top() + 20));
        ASSERT_TRUE(spin([&] { return stripAt(p).width() == 275; })) << describe(stripAt(p));
    }

    // The popup menu's "增加時間提示" on the strip's bare surface, then 0 h 0 min 1 s.
    void remindInOneSecond(QProcess* p) {
        const QRect g = stripAt(p);
        const QPoint bare(g.left() + 100, g.top() + 424);  // below the notes, above the margin
        xt::moveTo(QPoint(g.left() + 100, g.top() + 200), bare, 6);
        const int before = visibleWindows(p->processId()).size();
        xt::xdo({"click", "3"});
        ASSERT_TRUE(spin([&] { return visibleWindows(p->processId()).size() > before; })) << "no menu";
        QThread::msleep(200);
        for (const char* k : {"Down", "Down", "Down", "Return"}) {
            xt::xdo({"key", k});
            QThread::msleep(100);
        }
        ASSERT_TRUE(spin([] {
            return xt::tool("xdotool", {"getactivewindow", "getwindowname"}).startsWith("Form2");
        })) << "the custom-time dialog did not come up";
        QThread::msleep(200);
        for (const char* k : {"0", "Return", "0", "Return", "1", "Return", "Return"}) {
            if (QByteArray(k) == "Return")
                xt::xdo({"key", "Return"});
            else
                xt::xdo({"type", k});
            QThread::msleep(120);
        }
        ASSERT_TRUE(spin([] {
            return xt::tool("xdotool", {"search", "--onlyvisible", "--name", "^Form2"}).trimmed().isEmpty();
        })) << "the custom-time dialog stayed";
    }

    // After a reminder the strip is in the middle of the screen; a move over its bare
    // surface takes it back to the corner.
    void sendBackToCorner(QProcess* p) {
        const QRect g = stripAt(p);
        xt::moveTo(QPoint(g.left() + 60, g.top() + 424), QPoint(g.left() + 120, g.top() + 424), 6);
        ASSERT_TRUE(spin([&] { return stripAt(p) == QRect(1180, 25, 100, 50); })) << describe(stripAt(p));
        xt::moveTo(QPoint(g.left() + 120, g.top() + 424), QPoint(400, 600), 4);
    }

    QTemporaryDir dir;
    PrivateBus bus;
    QList<QProcess*> procs;
};

TEST_F(Installed, FilesLandWhereTheDesktopLooksForThem) {
    for (const char* f : {"bin/quorvane", "lib/quorvane/libquorvane_webview.so", "share/applications/quorvane.desktop",
                          "share/icons/hicolor/scalable/apps/quorvane.svg", "share/quorvane/quorvane-autostart.desktop"})
        EXPECT_TRUE(QFileInfo::exists(prefix() + '/' + f)) << f;
    EXPECT_TRUE(QFileInfo(prefix() + "/bin/quorvane").isExecutable());
    for (int size : {16, 32, 48}) {
        const QImage icon(QString("%1/share/icons/hicolor/%2x%2/apps/quorvane.png").arg(prefix()).arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
    for (const char* entry : {"share/applications/quorvane.desktop", "share/quorvane/quorvane-autostart.desktop"}) {
        const QMap<QString, QString> keys = desktopEntry(prefix() + '/' + entry);
        EXPECT_EQ(keys.value("Type"), "Application") << entry;
        EXPECT_EQ(keys.value("Exec"), "quorvane") << entry;
        EXPECT_EQ(keys.value("Icon"), "quorvane") << entry;
        EXPECT_EQ(keys.value("Name"), "Quorvane") << entry;
        EXPECT_FALSE(keys.value("Name[zh_TW]").isEmpty()) << entry;
        // The untranslated keys in English, each with its Traditional Chinese: CJK, and
        // none of the simplified forms of 時間/螢/條/筆記/與/這.
        for (const char* key : {"Name", "GenericName", "Comment"}) {
            const QString english = keys.value(key);
            EXPECT_FALSE(english.isEmpty()) << entry << " " << key;
            EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](QChar c) { return c.unicode() < 0x80; }))
                << entry << " " << key << ": " << english.toStdString();
            const QString chinese = keys.value(QString(key) + "[zh_TW]");
            EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [](QChar c) { return c.unicode() >= 0x4E00; }))
                << entry << " " << key;
            for (const QChar simplified : QString("时间萤条笔记与这")) EXPECT_FALSE(chinese.contains(simplified)) << entry;
        }
    }
    EXPECT_TRUE(desktopEntry(prefix() + "/share/applications/quorvane.desktop").value("Categories").split(';').contains(
        "Utility"));
}

TEST_F(Installed, StartedFromItsMenuEntryItShowsItselfAndASecondStartOpensIt) {
    writeNotes();
    const QByteArray registryBytes = readAll(registry());
    QProcess* first = startFromMenu();
    ASSERT_TRUE(waitForStrip(first));
    ASSERT_TRUE(spin([&] { return stripAt(first) == QRect(1180, 25, 100, 50); })) << describe(stripAt(first));

    // Its icon in the tray: a small window of its own, in the note's sky blue.
    QList<Window> icons;
    ASSERT_TRUE(spin([&] {
        icons.clear();
        for (const Window& w : visibleWindows(first->processId()))
            if (w.geometry.width() <= 64 && w.geometry.height() <= 64) icons << w;
        return !icons.isEmpty();
    }));
    EXPECT_GT(skyBluePixels(xt::grab(icons[0].geometry)), icons[0].geometry.width() * icons[0].geometry.height() / 4);

    // The registry it read is the one expected for this user: the web note is in front,
    // and its view comes from the browser module installed beside the program.
    openStrip(first);
    const QString module = prefix() + "/lib/quorvane/libquorvane_webview.so";
    EXPECT_TRUE(spin([&] { return readAll(QString("/proc/%1/maps").arg(first->processId())).contains(module.toUtf8()); },
                     20000))
        << "registry " << registry().toStdString();
    // The first browser view makes Qt replace the strip's X window; moves made while
    // that happens are lost, as they would be for a user.
    QThread::msleep(1500);
    // Closed again through the bottom margin (rows 431 to 434 of the strip).
    xt::moveTo(QPoint(1030, 200), QPoint(1030, 25 + 422), 4);
    xt::moveTo(QPoint(1030, 25 + 422), QPoint(1030, 25 + 433), 3);
    ASSERT_TRUE(spin([&] { return stripAt(first) == QRect(1180, 25, 100, 50); })) << describe(stripAt(first));

    QElapsedTimer t;
    t.start();
    QProcess* second = startFromMenu();
    ASSERT_TRUE(second->waitForFinished(2000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(spin([&] { return stripAt(first) == QRect(1005, 25, 275, 435); })) << describe(stripAt(first));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(readAll(registry()), registryBytes);
    if (registry().startsWith(config())) {
        EXPECT_FALSE(QFileInfo::exists(prefix() + "/bin/quorvane.ini"));
    }
}

TEST_F(Installed, AReminderIsADesktopNotificationThatBringsTheNoteBack) {
    FakeNotifications service;
    ASSERT_TRUE(service.serve(bus.connect("service")));
    writeAll(home() + "/list.txt", "milk\n");
    writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n").arg(home() + "/list.txt").toUtf8());
    QProcess* p = startFromMenu();
    ASSERT_TRUE(waitForStrip(p));
    openStrip(p);
    remindInOneSecond(p);
    ASSERT_TRUE(spin([&] { return !service.posted.isEmpty(); }, 15000));
    EXPECT_EQ(service.posted[0].summary, "Quorvane");
    EXPECT_EQ(service.posted[0].body, "「購物清單」的提醒時間到了");
    ASSERT_TRUE(spin([&] { return stripAt(p) == QRect(502, 294, 275, 435); })) << describe(stripAt(p));  // centred

    sendBackToCorner(p);
    service.invoke(service.posted[0].id, "default");
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(1005, 25, 275, 435); })) << describe(stripAt(p));
}

TEST_F(Installed, WithoutANotificationServiceTheTrayShowsTheMessage) {
    writeAll(home() + "/list.txt", "milk\n");
    writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n").arg(home() + "/list.txt").toUtf8());
    QProcess* p = startFromMenu();
    ASSERT_TRUE(waitForStrip(p));
    // The tray icon is there before the reminder.
    ASSERT_TRUE(spin([&] {
        for (const Window& w : visibleWindows(p->processId()))
            if (w.geometry.width() <= 64) return true;
        return false;
    }));
    openStrip(p);
    remindInOneSecond(p);
    ASSERT_TRUE(spin([&] { return stripAt(p) == QRect(502, 294, 275, 435); }, 15000)) << describe(stripAt(p));
    // The message: a window of the program that is neither the strip nor the icon.
    Window message;
    ASSERT_TRUE(spin([&] {
        for (const Window& w : visibleWindows(p->processId()))
            if (w.geometry != stripAt(p) && w.geometry.width() > 64) message = w;
        return !message.id.isEmpty();
    }));
    EXPECT_GT(message.geometry.width(), 100);
    // Clicked, it opens the strip in its corner.
    sendBackToCorner(p);
    const QPoint inside = message.geometry.center();
    xt::moveTo(QPoint(400, 600), inside, 6);
    xt::xdo({"click", "1"});
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(1005, 25, 275, 435); })) << describe(stripAt(p));
}

TEST_F(Installed, AtScaleTwoTheGeometryIsInLogicalPixelsAndTheOutlineInDevicePixels) {
    // The test screen, 1280 x 1024, is 640 x 512 logical pixels at a factor of 2.
    writeAll(home() + "/page.html", "<html><body><h1>web note</h1></body></html>");
    writeAll(home() + "/list.txt", "milk\n");
    writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n[網頁]\nComponent=0\nFileName=%2\n")
                             .arg(home() + "/list.txt", home() + "/page.html")
                             .toUtf8());
    QProcess* p = startFromMenu({"QT_SCALE_FACTOR=2"});
    ASSERT_TRUE(waitForStrip(p, 2));
    const QRect tab(2 * 540, 2 * 25, 200, 100);
    ASSERT_TRUE(spin([&] { return stripAt(p, 2) == tab; })) << describe(stripAt(p, 2));
    const QRect strip(2 * 365, 2 * 25, 550, 870);

    // The hover rules count logical pixels. In from the left: opened once past the
    // first five columns, its right edge in place.
    xt::moveTo(tab.topLeft() + QPoint(-60, 40), tab.topLeft() + QPoint(2 * 20, 40), 8);
    ASSERT_TRUE(spin([&] { return stripAt(p, 2) == strip; })) << describe(stripAt(p, 2));
    // Out through the bottom margin, rows 431 to 434 of the strip (862 to 869 on the
    // screen): row 422 keeps it open, row 432 closes it.
    const QPoint below = strip.topLeft() + QPoint(2 * 100, 2 * 422);
    xt::moveTo(strip.topLeft() + QPoint(2 * 100, 2 * 300), below, 6);
    QThread::msleep(300);
    EXPECT_EQ(stripAt(p, 2), strip) << describe(stripAt(p, 2));
    xt::moveTo(below, below + QPoint(0, 2 * 10), 5);
    ASSERT_TRUE(spin([&] { return stripAt(p, 2) == tab; })) << describe(stripAt(p, 2));
    xt::moveTo(below + QPoint(0, 2 * 10), QPoint(300, 900), 4);

    QProcess* second = startFromMenu({"QT_SCALE_FACTOR=2"});
    ASSERT_TRUE(second->waitForFinished(2000));
    ASSERT_TRUE(spin([&] { return stripAt(p, 2) == strip; })) << describe(stripAt(p, 2));
    // The web note's tab, second after 購物清單 (logical 95, 64). Its first view makes
    // the X window anew; the outline must come back with it.
    const QPoint webTab = strip.topLeft() + QPoint(2 * 95, 2 * 64);
    xt::xdo({"mousemove", QString::number(webTab.x()), QString::number(webTab.y())});
    xt::xdo({"click", "1"});
    const QString module = prefix() + "/lib/quorvane/libquorvane_webview.so";
    ASSERT_TRUE(spin([&] { return readAll(QString("/proc/%1/maps").arg(p->processId())).contains(module.toUtf8()); },
                     20000));
    QThread::msleep(1500);  // the page painted
    xt::xdo({"mousemove", "300", "900"});

    // The corner, row by row: where the window starts against what lies behind it.
    const QImage shot = xt::grab(strip);
    const QRgb behind = shot.pixel(0, 0);
    const QRegion expected = roundedOutline(strip.size(), 30);
    for (const auto& corner : {QPoint(0, 0), QPoint(0, strip.height() - 30)}) {
        for (int y = corner.y(); y < corner.y() + 30; ++y) {
            int shown = 0, wanted = 0;
            while (shown < 40 && shot.pixel(shown, y) == behind) ++shown;
            while (wanted < 40 && !expected.contains(QPoint(wanted, y))) ++wanted;
            EXPECT_EQ(shown, wanted) << "row " << y << " shown " << shown << " wanted " << wanted;
        }
    }
}

// A 16-point desktop font, as the desktop's settings give it to Qt (here KDE's, which Qt
// reads itself): the program's face is sized for its layout, so the whole program grows
// by the font's pixels over the layout's 12, as with a scale factor, and stays docked.
TEST_F(Installed, WithA16PointDesktopFontTheStripGrowsWithTheFontInItsCorner) {
    writeNotes();
    QDir().mkpath(config());
    writeAll(config() + "/kdeglobals", "[General]\nfont=Noto Sans,16,-1,5,50,0,0,0,0,0\n");
    QProcess* p = startFromMenu({"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5"});
    const double f = 16 * 96 / 72.0 / 12;  // 21.3 pixels over 12
    // Within two device pixels: Qt rounds a fractional factor's logical edges.
    const auto near = [](const QRect& r, const QRect& want) {
        return std::abs(r.left() - want.left()) <= 2 && std::abs(r.top() - want.top()) <= 2 &&
               std::abs(r.right() - want.right()) <= 2 && std::abs(r.bottom() - want.bottom()) <= 2;
    };
    const auto window = [&](const QSize& logical) {
        for (const Window& w : visibleWindows(p->processId()))
            if (std::abs(w.geometry.width() - logical.width() * f) <= 2 &&
                std::abs(w.geometry.height() - logical.height() * f) <= 2)
                return w.geometry;
        return QRect();
    };
    // The tab: its right edge on the screen's, 25 logical rows down.
    const QRect tab(qRound(1280 - 100 * f), qRound(25 * f), qRound(100 * f), qRound(50 * f));
    ASSERT_TRUE(spin([&] { return near(window({100, 50}), tab); })) << describe(window({100, 50}));
    // Opened from the left, the strip keeps that right edge.
    const QRect g = window({100, 50});
    xt::moveTo(QPoint(g.left() - 60, g.top() + 30), QPoint(g.left() + int(20 * f), g.top() + 30), 8);
    const QRect strip(qRound(1280 - 275 * f), qRound(25 * f), qRound(275 * f), qRound(435 * f));
    ASSERT_TRUE(spin([&] { return near(window({275, 435}), strip); })) << [&] {
        std::string all;
        for (const Window& w : visibleWindows(p->processId())) all += describe(w.geometry) + "; ";
        return all;
    }();
    // The web note in front gets its browser view in that program, which keeps running.
    const QString module = prefix() + "/lib/quorvane/libquorvane_webview.so";
    ASSERT_TRUE(spin([&] { return readAll(QString("/proc/%1/maps").arg(p->processId())).contains(module.toUtf8()); },
                     20000));
    QThread::msleep(1500);
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_TRUE(near(window({275, 435}), strip) || near(window({100, 50}), tab));
    // Its icon in the tray.
    QList<Window> icons;
    ASSERT_TRUE(spin([&] {
        icons.clear();
        for (const Window& w : visibleWindows(p->processId()))
            if (w.geometry.width() <= 64 && w.geometry.height() <= 64) icons << w;
        return !icons.isEmpty();
    }));
    EXPECT_GT(skyBluePixels(xt::grab(icons[0].geometry)), 0);
}

class Screens : public Installed {
protected:
    void TearDown() override {
        Installed::TearDown();
        for (const char* m : {"qv-right", "qv-left"}) xt::tool("xrandr", {"--delmonitor", m});
    }
};

TEST_F(Screens, TheTabGoesBackToItsCornerWhenItsMonitorGoesAway) {
    if (QStandardPaths::findExecutable("xrandr").isEmpty()) SKIP_FOR_WANT_OF("xrandr (x11-xserver-utils)");
    // Two monitors on the one output, the right one primary.
    const QString output = xt::tool("xrandr", {"--listmonitors"}).section('\n', 1, 1).section(' ', -1).trimmed();
    int rc = 0;
    xt::tool("xrandr", {"--setmonitor", "qv-left", "640/169x1024/271+0+0", output}, &rc);
    ASSERT_EQ(rc, 0);
    xt::tool("xrandr", {"--setmonitor", "*qv-right", "640/169x1024/271+640+0", "none"}, &rc);
    ASSERT_EQ(rc, 0);
    QProcess* p = startFromMenu();
    ASSERT_TRUE(waitForStrip(p));
    ASSERT_TRUE(spin([&] { return stripAt(p) == QRect(1180, 25, 100, 50); })) << describe(stripAt(p));

    // The right monitor unplugged: the left one is primary, and the tab comes to its corner.
    xt::tool("xrandr", {"--delmonitor", "qv-right"});
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(540, 25, 100, 50); })) << describe(stripAt(p));
    // The whole screen again: the tab rests in the corner, and follows it.
    xt::tool("xrandr", {"--delmonitor", "qv-left"});
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(1180, 25, 100, 50); })) << describe(stripAt(p));
}

}  // namespace

namespace {

// The primary screen made narrower and wider again (a new resolution): the tab follows
// the corner each time, also when part of it would still lie on the screen.
TEST_F(Screens, TheTabFollowsItsCornerWhenTheScreenChangesSize) {
    if (QStandardPaths::findExecutable("xrandr").isEmpty()) SKIP_FOR_WANT_OF("xrandr (x11-xserver-utils)");
    const QString output = xt::tool("xrandr", {"--listmonitors"}).section('\n', 1, 1).section(' ', -1).trimmed();
    QProcess* p = startFromMenu();
    ASSERT_TRUE(waitForStrip(p));
    ASSERT_TRUE(spin([&] { return stripAt(p) == QRect(1180, 25, 100, 50); })) << describe(stripAt(p));

    // 90 px narrower: the tab would keep 10 px on the screen where it was.
    int rc = 0;
    xt::tool("xrandr", {"--setmonitor", "*qv-left", "1190/315x1024/271+0+0", output}, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(1090, 25, 100, 50); })) << describe(stripAt(p));
    // Wide again: back in the corner, not left in the middle.
    xt::tool("xrandr", {"--delmonitor", "qv-left"});
    EXPECT_TRUE(spin([&] { return stripAt(p) == QRect(1180, 25, 100, 50); })) << describe(stripAt(p));
}

}  // namespace
