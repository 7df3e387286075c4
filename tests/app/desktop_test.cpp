// The program on the desktop, without a display: where the strip goes when the
// screens change, its outline under a scale factor, the notifications of reminders
// (against a notification service of our own on a private session bus), the icon
// files, and where an installed copy keeps its registry.
#include "app/Notify.h"
#include "app/Screens.h"
#include "app/TrayIcon.h"
#include "app/Unit1.h"
#include "notes/Registry.h"
#include "support/Fixture.h"
#include "support/Needs.h"
#include "support/SessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Runs the event loop until cond holds; the bound is only against hanging.

// ---------------------------------------------------------------- screens

struct LostCase {
    const char* what;
    QRect window;  // where the window is when the screens change
    bool expanded;
    bool shownByReminder;
    QList<QRect> screens;  // the screens after the change
    QRect primary;
    bool returns;
};

const QRect kLaptop(0, 0, 1280, 1024);
const QRect kRightMonitor(1280, 0, 1920, 1080);
const QRect kLeftMonitor(-1920, 0, 1920, 1080);

const LostCase kLostCases[] = {
    {"tab in its corner of the only screen", {1180, 25, 100, 50}, false, false, {kLaptop}, kLaptop, false},
    {"tab touching the right edge from outside", {1280, 25, 100, 50}, false, false, {kLaptop}, kLaptop, true},
    {"one column still on the screen", {1279, 25, 100, 50}, false, false, {kLaptop}, kLaptop, false},
    {"resolution made smaller under the tab", {1820, 25, 100, 50}, false, false, {kLaptop}, kLaptop, true},
    {"strip on a monitor that was unplugged", {2000, 300, 275, 435}, true, false, {kLaptop}, kLaptop, true},
    {"reminder's strip on an unplugged monitor", {2100, 322, 275, 435}, true, true, {kLaptop}, kLaptop, true},
    {"strip on a monitor that is still there", {2000, 300, 275, 435}, true, false, {kLaptop, kRightMonitor},
     kLaptop, false},
    {"strip on a monitor to the left, still there", {-500, 100, 275, 435}, true, false, {kLeftMonitor, kLaptop},
     kLaptop, false},
    {"left monitor gone", {-500, 100, 275, 435}, true, false, {kLaptop}, kLaptop, true},
    {"above every screen", {600, -480, 275, 435}, true, false, {kLaptop}, kLaptop, true},
    {"the corner of a primary that is not at the origin", {-1000, 25, 100, 50}, false, false, {kRightMonitor},
     kRightMonitor, true},
    {"no screens at all reported", {1180, 25, 100, 50}, false, false, {}, kLaptop, true},
};

class ScreensChange : public NotesFixture, public ::testing::WithParamInterface<LostCase> {};

TEST_P(ScreensChange, WindowOnNoScreenGoesBackToItsCorner) {
    const LostCase& c = GetParam();
    start();
    if (c.expanded) form->Expand();
    form->dock.window = qv::Rect{c.window.x(), c.window.y(), c.window.width(), c.window.height()};
    form->applyDock();
    form->ApplyRoundRegion();
    form->hover.shownByReminder = c.shownByReminder;
    const qv::DockState before = form->dock;

    EXPECT_EQ(returnToCornerIfLost(form.get(), c.screens, c.primary), c.returns);
    if (c.returns) {
        const QRect corner(c.primary.x() + c.primary.width() - 100, c.primary.y() + 25, 100, 50);
        EXPECT_EQ(form->geometry(), corner);
        EXPECT_TRUE(form->dock.alphaBlend);
        EXPECT_EQ(form->dock.button1Left, 87);
        EXPECT_EQ(form->dock.button2Width, 87);
        EXPECT_FALSE(form->hover.shownByReminder);
        // The outline follows the tab's size, not the strip's it had.
        EXPECT_EQ(form->mask().boundingRect(), QRect(0, 0, 100, 50));
    } else {
        EXPECT_EQ(form->dock.window, before.window);
        EXPECT_EQ(form->dock.alphaBlend, before.alphaBlend);
        EXPECT_EQ(form->hover.shownByReminder, c.shownByReminder);
        EXPECT_EQ(form->geometry(), c.window);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreensChange, ::testing::ValuesIn(kLostCases),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// ---------------------------------------------------------------- outline

// Where each row of the top-left corner starts.
QList<int> leftEdges(const QRegion& region, int rows) {
    QList<int> out;
    for (int y = 0; y < rows; ++y) {
        int x = 0;
        while (x < 200 && !region.contains(QPoint(x, y))) ++x;
        out << x;
    }
    return out;
}

TEST(RoundedOutline, AtScaleOneIsTheWindowsOwnMask) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TForm1::Options o;
    o.registryPath = dir.path() + "/quorvane.ini";
    o.prompts = &prompts;
    o.trayIcon = false;
    o.quitOnClose = false;
    TForm1 form(o);
    form.FormCreate();
    for (bool expanded : {false, true}) {
        if (expanded) form.Expand();
        form.ApplyRoundRegion();
        EXPECT_EQ(form.mask(), roundedOutline(form.size(), 15)) << expanded;
    }
}

TEST(RoundedOutline, UnderAScaleFactorStepsByDevicePixels) {
    for (qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
        for (const QSize logical : {QSize(100, 50), QSize(275, 435)}) {
            const QSize device(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
            const QRegion fine = roundedOutline(device, 15 * ratio);
            const QRegion cover = logicalCover(fine, ratio);
            // Every pixel the X server shows is one that Qt paints.
            for (const QRect& r : fine) {
                const QRect back(QPoint(int(r.left() / ratio), int(r.top() / ratio)),
                                 QPoint(int(r.right() / ratio), int(r.bottom() / ratio)));
                EXPECT_TRUE(cover.contains(back)) << ratio;
            }
            // ...and the corners stay cut in the logical mask too.
            EXPECT_FALSE(cover.contains(QPoint(0, 0))) << ratio;
            EXPECT_FALSE(cover.contains(QPoint(logical.width() - 1, logical.height() - 1))) << ratio;
            EXPECT_TRUE(cover.contains(QPoint(logical.width() / 2, 0))) << ratio;
        }
    }
    // At 2 a mask made of logical pixels starts every pair of rows at the same even
    // column; the device outline does not.
    const QList<int> edges = leftEdges(roundedOutline(QSize(550, 870), 30), 30);
    bool finerThanLogical = false;
    for (int y = 0; y + 1 < edges.size(); y += 2) finerThanLogical |= edges[y] != edges[y + 1] || edges[y] % 2;
    EXPECT_TRUE(finerThanLogical);
    EXPECT_GT(edges[0], edges[29]);
}

// ---------------------------------------------------------------- notifications

// A session bus of our own, with nothing on it but what a test puts there.

// The desktop's notification service, as far as the program uses it.

class Notifications : public NotesFixture {
protected:
    void SetUp() override {
        if (!bus.up()) SKIP_FOR_WANT_OF("dbus-daemon (dbus)");
    }
    // Starts the service and the program's side on the same private bus.
    void serve() { ASSERT_TRUE(service.serve(bus.connect("service"))); }
    QDBusConnection client() { return bus.connect("client"); }

    void writeNotes() {
        writeAll(path("a.txt"), "milk");
        writeAll(path("b.txt"), "call back");
        writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n[A&B <b>]\nComponent=1\nFileName=%2\n")
                                 .arg(path("a.txt"), path("b.txt"))
                                 .toUtf8());
    }

    PrivateBus bus;
    FakeNotifications service;
};

struct BodyCase {
    QString name;
    bool markup;  // the service reads markup in the body
    QString body;
    QString wasDue = {};
};

TEST_F(Notifications, TheServiceGetsTheNotesNameWrittenForIt) {
    const BodyCase cases[] = {
        {"購物清單", false, "「購物清單」的提醒時間到了"},
        {"購物清單", true, "「購物清單」的提醒時間到了"},
        {"A&B <b>", false, "「A&B <b>」的提醒時間到了"},
        {"A&B <b>", true, "「A&amp;B &lt;b&gt;」的提醒時間到了"},
        {"", false, "提醒時間到了"},
        // Missed while the program was not running: when it was due.
        {"購物清單", false, "「購物清單」的提醒時間到了（原定 14:30）", "14:30"},
        {"A&B", true, "「A&amp;B」的提醒時間到了（原定 12月20日 09:05）", "12月20日 09:05"},
    };
    serve();
    for (const BodyCase& c : cases) {
        service.capabilities = c.markup ? QStringList{"body", "body-markup", "actions"} : QStringList{"actions"};
        service.posted.clear();
        DesktopNotifier notifier(nullptr, client());
        QList<DesktopNotifier::Route> routes;
        QObject::connect(&notifier, &DesktopNotifier::posted, [&](DesktopNotifier::Route r) { routes << r; });
        notifier.notify(c.name, c.wasDue);
        ASSERT_TRUE(spinUntil([&] { return !routes.isEmpty(); })) << c.name.toStdString();
        EXPECT_EQ(routes.value(0), DesktopNotifier::Route::Service);
        ASSERT_EQ(service.posted.size(), 1);
        const FakeNotifications::Posted& p = service.posted[0];
        EXPECT_EQ(p.body, c.body) << c.name.toStdString() << " markup " << c.markup;
        EXPECT_EQ(p.summary, "Quorvane");
        EXPECT_EQ(p.appName, "Quorvane");
        EXPECT_EQ(p.appIcon, "quorvane");
        EXPECT_EQ(p.actions.value(0), "default");
        EXPECT_EQ(p.hints.value("desktop-entry").toString(), "quorvane");
        EXPECT_EQ(p.expireTimeout, 0) << "stays until dismissed or clicked";
    }
}

TEST_F(Notifications, TheIconGoesAlongAsPixels) {
    serve();
    DesktopNotifier notifier(nullptr, client());
    notifier.notify("x");
    ASSERT_TRUE(spinUntil([&] { return !service.posted.isEmpty(); }));
    const QVariant v = service.posted[0].hints.value("image-data");
    ASSERT_TRUE(v.canConvert<QDBusArgument>());
    const QDBusArgument arg = v.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    arg.beginStructure();
    arg >> width >> height >> stride >> alpha >> bits >> channels >> data;
    arg.endStructure();
    ASSERT_EQ(width, 48);
    ASSERT_EQ(height, 48);
    EXPECT_TRUE(alpha);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 4);
    ASSERT_EQ(data.size(), stride * height);
    const QImage sent(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                      QImage::Format_RGBA8888);
    const QImage icon = quorvaneIcon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(sent, icon);
}

TEST_F(Notifications, NotifyReturnsBeforeTheServiceAnswers) {
    serve();
    DesktopNotifier notifier(nullptr, client());
    int posted = 0;
    QObject::connect(&notifier, &DesktopNotifier::posted, [&] { ++posted; });
    // The service answers from this very thread: a call that waited for it could not
    // come back with the answer.
    notifier.notify("a");
    notifier.notify("b");
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(service.posted.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return posted == 2; }));
    ASSERT_EQ(service.posted.size(), 2);
    EXPECT_EQ(service.posted[0].body, DesktopNotifier::body("a"));
    EXPECT_EQ(service.posted[1].body, DesktopNotifier::body("b"));
}

TEST_F(Notifications, OnlyTheDefaultActionOfOurOwnNotificationCounts) {
    serve();
    DesktopNotifier notifier(nullptr, client());
    QStringList activated;
    QObject::connect(&notifier, &DesktopNotifier::activated, [&](const QString& n) { activated << n; });
    notifier.notify("購物清單");
    notifier.notify("其他");
    ASSERT_TRUE(spinUntil([&] { return service.posted.size() == 2; }));
    const uint first = service.posted[0].id, second = service.posted[1].id;

    service.invoke(first + 100, "default");  // someone else's notification
    service.invoke(first, "snooze");         // not our action
    service.invoke(second, "default");
    ASSERT_TRUE(spinUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated, QStringList{"其他"});
    // Once the service closed it, a late click on it is nobody's.
    service.closed(first);
    service.invoke(first, "default");
    service.invoke(second, "default");  // still up: a second click brings it again
    ASSERT_TRUE(spinUntil([&] { return activated.size() == 2; }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(activated, (QStringList{"其他", "其他"}));
}

TEST_F(Notifications, WithoutAServiceOrATrayItGoesNowhereAndSaysSo) {
    // A bus with nobody answering, and no bus at all.
    for (bool onBus : {true, false}) {
        DesktopNotifier notifier(nullptr, onBus ? client() : QDBusConnection("no-such-bus"));
        QList<DesktopNotifier::Route> routes;
        QObject::connect(&notifier, &DesktopNotifier::posted, [&](DesktopNotifier::Route r) { routes << r; });
        notifier.notify("x");
        ASSERT_TRUE(spinUntil([&] { return !routes.isEmpty(); })) << onBus;
        EXPECT_EQ(routes, QList<DesktopNotifier::Route>{DesktopNotifier::Route::Nowhere}) << onBus;
    }
    // A service that comes later is found by the next reminder.
    serve();
    DesktopNotifier notifier(nullptr, client());
    notifier.notify("later");
    ASSERT_TRUE(spinUntil([&] { return !service.posted.isEmpty(); }));
}

TEST_F(Notifications, AReminderIsPostedAndItsClickBringsTheNoteForward) {
    writeNotes();
    serve();
    start();
    ASSERT_EQ(form->NoteList.size(), 2);
    notifyReminders(form.get(), client());
    form->Pages->setCurrentIndex(0);  // 購物清單
    form->ReminderInterval = 1;
    form->startReminderOnSelectedNote();
    ASSERT_TRUE(spinUntil([&] { return !service.posted.isEmpty(); }));
    EXPECT_EQ(service.posted[0].body, "「購物清單」的提醒時間到了");

    // The user went on elsewhere: the strip back in its corner, another note in front.
    form->Collapse();
    qv::PlaceInCorner(form->dock, qv::Rect{0, 0, 1280, 1024});
    form->applyDock();
    form->hover.shownByReminder = false;
    form->Pages->setCurrentIndex(1);
    service.invoke(service.posted[0].id, "default");
    ASSERT_TRUE(spinUntil([&] { return form->Pages->currentIndex() == 0; }));
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_EQ(form->geometry().size(), QSize(275, 435));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Notifications, ShowNoteFindsTheNoteByItsName) {
    writeNotes();
    start();
    struct {
        QString name;
        int from, selected;
    } cases[] = {
        {"A&B <b>", 0, 1}, {"購物清單", 1, 0}, {"gone", 1, 1}, {"", 1, 1}, {"購物清單 ", 1, 1},
    };
    for (const auto& c : cases) {
        form->Pages->setCurrentIndex(c.from);
        showNote(form.get(), c.name);
        EXPECT_EQ(form->Pages->currentIndex(), c.selected) << c.name.toStdString();
        EXPECT_FALSE(form->dock.alphaBlend) << c.name.toStdString();  // the strip is open
        form->Collapse();
    }
}

// ---------------------------------------------------------------- icon

TEST(Icon, InstalledPicturesAreTheProgramsOwn) {
    // This file sits in tests/app of the source tree.
    const QString icons = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../../data/icons";
    for (int size : {16, 32, 48}) {
        const QImage file = QImage(QString("%1/quorvane-%2.png").arg(icons).arg(size))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn =
            quorvaneIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(file.size(), QSize(size, size));
        int worst = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb a = file.pixel(x, y), b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 8) << size;  // the same picture; a rasteriser may round differently
    }
    QImageReader svg(icons + "/quorvane.svg");
    if (!svg.canRead()) SKIP_FOR_WANT_OF("the SVG image plugin (libqt6svg6)");
    svg.setScaledSize(QSize(48, 48));
    const QImage rendered = svg.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = quorvaneIcon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 diff = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb a = rendered.pixel(x, y), b = drawn.pixel(x, y);
            diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                    std::abs(qAlpha(a) - qAlpha(b));
        }
    EXPECT_LE(diff / (48 * 48), 4);  // mean difference per pixel, of 1020
}

// ---------------------------------------------------------------- registry

// Which configuration folder, once the program's own folder is ruled out.
TEST(InstalledRegistry, ConfigFolderFromTheEnvironment) {
    QTemporaryDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
    qputenv("HOME", (dir.path() + "/home").toUtf8());
    struct {
        QByteArray config;
        QString expected;
    } cases[] = {
        {dir.path().toUtf8() + "/cfg", dir.path() + "/cfg/quorvane/quorvane.ini"},
        {"", dir.path() + "/home/.config/quorvane/quorvane.ini"},
        {"relative/cfg", dir.path() + "/home/.config/quorvane/quorvane.ini"},  // not absolute: ignored
    };
    for (const auto& c : cases) {
        qputenv("XDG_CONFIG_HOME", c.config);
        // A folder that is not there is not writable, for root too.
        EXPECT_EQ(defaultRegistryPath(dir.path() + "/no/bin/quorvane"), c.expected) << c.config.constData();
        EXPECT_TRUE(QFileInfo(c.expected).dir().exists()) << c.config.constData();
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("HOME", oldHome);
}

// Runs body in a forked child that has given up root (as nobody), so that file
// permissions hold as they do for a user; body's result is the child's exit status.
// Without root the child is simply the same user.
int runAsUser(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// An installed copy: its bin folder is the system's, not the user's.
TEST(InstalledRegistry, ConfigFolderWhenTheProgramsFolderIsReadOnly) {
    QTemporaryDir dir;
    const QString bin = dir.path() + "/prefix/bin", cfg = dir.path() + "/cfg";
    QDir().mkpath(bin);
    QDir().mkpath(cfg);
    // Everyone may look in; only the configuration folder is the user's.
    const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    for (const QString& d : {dir.path(), dir.path() + "/prefix", bin}) QFile::setPermissions(d, readable);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(cfg).constData(), 65534, 65534), 0);
    }
    const int rc = runAsUser([&] {
        if (::access(QFile::encodeName(bin).constData(), W_OK) == 0) return 2;  // the case is not made
        qputenv("XDG_CONFIG_HOME", cfg.toUtf8());
        return defaultRegistryPath(bin + "/quorvane") == cfg + "/quorvane/quorvane.ini" ? 0 : 1;
    });
    QFile::setPermissions(dir.path(), readable | QFile::WriteOwner);
    QFile::setPermissions(dir.path() + "/prefix", readable | QFile::WriteOwner);
    QFile::setPermissions(bin, readable | QFile::WriteOwner);
    if (::geteuid() == 0 && ::chown(QFile::encodeName(cfg).constData(), 0, 0) != 0) ADD_FAILURE() << "chown back";
    EXPECT_EQ(rc, 0) << "1: another path was chosen; 2: the folder was writable; 100: could not drop root";
    EXPECT_TRUE(QFileInfo(cfg + "/quorvane").isDir());
}

}  // namespace
