// Two machines, one notes folder carried between them by two real Syncthing instances, one
// real program on each, driven through their real windows with xdotool. Everything runs in a
// network namespace that has only loopback (tests/sync/in_own_network.sh), and Syncthing is
// configured to talk only on 127.0.0.1 besides. After each case both programs are closed and
// the folders settled, and then every text either side ever had is in some file of the folder,
// and each such file that is not a note was named in a notice the user saw.
#include "support/Needs.h"
#include "x11/OwnDisplay.h"
#include "x11/XTools.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>

#include <unistd.h>

namespace {

using xt::readAll;

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray section(const QString& name, const QString& file) {
    return QString("[%1]\nComponent=1\nFileName=%2\n").arg(name, file).toUtf8();
}

// Runs an X tool on one display.
QString toolOn(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One machine: its X server and window manager, its Syncthing, its copy of the program whose
// folder (the program's own, the notes list beside it) is the synced folder.
struct Machine {
    QString name;
    QString display;
    xt::OwnDisplay screen;
    QProcess syncthing;
    QTemporaryDir syncthingHome;
    xt::Program program;
    QProcess* app = nullptr;
    QString deviceId;
    int listenPort = 0, guiPort = 0;
    QString apiKey;
    QStringList noticesSeen;  // the text of every question and notice the user was shown

    QString folder() const { return program.dir.path(); }
    QString path(const QString& file) const { return program.path(file); }

    QString x(const QString& program, const QStringList& args) const { return toolOn(display, program, args); }
    void xdo(const QStringList& args) const { x("xdotool", args); }
    void moveTo(const QPoint& from, const QPoint& to, int steps = 6) const {
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
            QThread::msleep(25);
        }
    }

    // An X server and a window manager of this machine's own.
    bool startDisplay(QString* why) {
        if (!screen.start(why)) return false;
        display = screen.name;
        return true;
    }

    // The program on this machine's display, with a home and runtime folder of its own.
    void startProgram() {
        qputenv("QUORVANE_TEST_DISPLAY", display.toUtf8());
        QDir().mkpath(path("home"));
        app = program.start({{"HOME", path("home")}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""},
                             {"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
    }
    std::optional<QString> strip() const {
        if (!app) return std::nullopt;
        const QStringList ids = x("xdotool", {"search", "--all", "--pid", QString::number(app->processId()), "--name", "^Form1$"})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QRect g = geometryOf(id);
            if ((g.width() == 100 && g.height() == 50) || (g.width() == 275 && g.height() == 435)) return id;
        }
        return std::nullopt;
    }
    QRect geometryOf(const QString& id) const {
        const QString out = x("xwininfo", {"-id", id});
        auto num = [&](const char* label) {
            return QRegularExpression(QString("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(out).captured(1).toInt();
        };
        return QRect(num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height"));
    }
    bool openStrip() {
        std::optional<QString> id;
        if (!xt::waitFor([&] { return bool(id = strip()); }, 15000)) return false;
        if (geometryOf(*id).width() == 275) return true;
        const QRect g = geometryOf(*id);
        moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
        return xt::waitFor([&] { return geometryOf(*id).width() == 275; });
    }
    QString focused() const { return x("xdotool", {"getwindowfocus", "getwindowname"}).trimmed(); }
    QString clipboard() const { return x("xclip", {"-o", "-selection", "clipboard"}); }

    // The memo in front, clicked into (the strip open); its whole text as the window shows it.
    QString memoText() {
        if (!openStrip()) return "<strip not open>";
        moveTo(QPoint(1100, 60), QPoint(1100, 300), 3);
        xdo({"click", "1"});
        x("xclip", {"-i", "-selection", "clipboard", "/dev/null"});
        xdo({"key", "ctrl+a", "ctrl+c", "ctrl+End"});
        QThread::msleep(150);
        return clipboard();
    }
    // Types at the end of the note in front.
    void typeIntoFront(const QString& text) {
        openStrip();
        moveTo(QPoint(1100, 60), QPoint(1100, 300), 3);
        xdo({"click", "1"});
        xdo({"key", "ctrl+End"});
        xdo({"type", "--delay", "30", text});
    }
    // The next tab (the strip's own keys), then its memo's text.
    QString nextTabText() {
        xdo({"key", "ctrl+Tab"});
        QThread::msleep(300);
        return memoText();
    }

    // Every question or notice of the program that is up: its text read as the user sees it
    // (selected in the box with the mouse and the keyboard, and copied), then answered with
    // Return (確定, the default button).
    int answerNotices() {
        if (!app) return 0;
        int n = 0;
        const std::optional<QString> s = strip();
        for (const QString& id : x("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(app->processId()), "--name", "."})
                                      .split('\n', Qt::SkipEmptyParts)) {
            if (s && id == *s) continue;
            const QString title = x("xdotool", {"getwindowname", id}).trimmed();
            if (title == "Form3" || title == QStringLiteral("儲存檔案") || title == QStringLiteral("開啟檔案")) continue;
            const QRect g = geometryOf(id);
            if (g.width() < 120 || g.height() < 60) continue;
            xdo({"windowactivate", "--sync", id});
            x("xclip", {"-i", "-selection", "clipboard", "/dev/null"});
            // On the text's first line (past a warning's icon).
            moveTo(g.topLeft() + QPoint(g.width() / 2, -40), g.topLeft() + QPoint(120, 16), 3);
            xdo({"click", "1"});
            xdo({"key", "ctrl+a", "ctrl+c"});
            QThread::msleep(200);
            const QString text = clipboard();
            if (text.trimmed().isEmpty()) {
                std::cout << name.toStdString() << ": nothing could be read in \"" << title.toStdString() << "\"" << std::endl;
                continue;
            }
            noticesSeen << text;
            std::cout << name.toStdString() << " was told (" << title.toStdString() << "): " << text.toStdString() << std::endl;
            xdo({"key", "Return"});
            QThread::msleep(300);
            ++n;
        }
        return n;
    }

    // A question or notice of the program is up.
    bool boxUp() const {
        const std::optional<QString> s = strip();
        for (const QString& id : x("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(app->processId()), "--name", "."})
                                      .split('\n', Qt::SkipEmptyParts))
            if (!s || id != *s) return true;
        return false;
    }

    // The program's visible windows: id, title, geometry (for a failure's message).
    QString windows() const {
        if (!app) return "(no program)";
        QString out;
        for (const QString& id : x("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(app->processId()), "--name", "."})
                                      .split('\n', Qt::SkipEmptyParts)) {
            const QRect g = geometryOf(id);
            out += QString("%1 \"%2\" %3x%4; ").arg(id, x("xdotool", {"getwindowname", id}).trimmed()).arg(g.width()).arg(g.height());
        }
        return out;
    }

    bool closeProgram() {
        if (!app) return true;
        answerNotices();
        ::kill(pid_t(app->processId()), SIGTERM);
        const bool ok = app->waitForFinished(15000);
        app = nullptr;
        return ok;
    }

    // Syncthing's REST interface, on loopback.
    QJsonObject rest(const QString& method, const QString& what) const {
        QProcess p;
        p.start("curl", {"-s", "-m", "10", "-X", method, "-H", "X-API-Key: " + apiKey,
                         QString("http://127.0.0.1:%1%2").arg(guiPort).arg(what)});
        p.waitForFinished(15000);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }
    void scanNow() const { rest("POST", "/rest/db/scan?folder=notes"); }
};

QString configXml(const Machine& self, const Machine& peer) {
    return QString(R"(<configuration version="36">
    <folder id="notes" label="notes" path="%1" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="%2"></device>
        <device id="%3"></device>
        <maxConflicts>-1</maxConflicts>
        <versioning></versioning>
    </folder>
    <device id="%2" name="%4" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:%5</address>
    </device>
    <device id="%3" name="%6" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:%7</address>
    </device>
    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:%8</address>
        <apikey>%9</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:%5</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <crashReportingEnabled>false</crashReportingEnabled>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <announceLANAddresses>false</announceLANAddresses>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <setLowPriority>false</setLowPriority>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
    </options>
</configuration>
)")
        .arg(self.folder(), self.deviceId, peer.deviceId, self.name)
        .arg(self.listenPort)
        .arg(peer.name)
        .arg(peer.listenPort)
        .arg(self.guiPort)
        .arg(self.apiKey);
}

class TwoMachines : public ::testing::Test {
public:
    static std::unique_ptr<Machine> a, b;
    static QString setupFailure;
    // Every text either side ever had, on disk or in a memo.
    QStringList texts;

    static bool onlyLoopback() {
        const QString links = xt::tool("ip", {"-o", "link"});
        return links.split('\n', Qt::SkipEmptyParts).size() == 1 && links.contains(": lo:");
    }

    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("syncthing").isEmpty()) return void(setupFailure = "syncthing");
        for (const char* t : {"Xvfb", "openbox", "xdotool", "xclip", "curl", "ip"})
            if (QStandardPaths::findExecutable(t).isEmpty()) return void(setupFailure = t);
        a = std::make_unique<Machine>();
        b = std::make_unique<Machine>();
        a->name = "A";
        b->name = "B";
        a->listenPort = 22101, b->listenPort = 22102;
        a->guiPort = 18384, b->guiPort = 18385;
        a->apiKey = "quorvane-test-a", b->apiKey = "quorvane-test-b";
        for (Machine* m : {a.get(), b.get()}) {
            QString why;
            if (!m->startDisplay(&why)) return void(setupFailure = "a display: " + why);
            QProcess gen;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("STNOUPGRADE", "1");
            env.insert("STNODEFAULTFOLDER", "1");
            gen.setProcessEnvironment(env);
            gen.start("syncthing", {"generate", "--home=" + m->syncthingHome.path()});
            gen.waitForFinished(30000);
            m->deviceId = QRegularExpression("Device ID: ([A-Z0-9-]+)")
                              .match(QString::fromUtf8(gen.readAllStandardOutput() + gen.readAllStandardError()))
                              .captured(1);
            if (m->deviceId.isEmpty()) return void(setupFailure = "a Syncthing device id");
            // The program and its home are the machine's own, not synced.
            QDir().mkpath(m->path(".stfolder"));
            writeAll(m->path(".stignore"), "/quorvane\n/libquorvane_webview.so\n/runtime\n/home\n");
        }
        for (auto [self, peer] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
            writeAll(self->syncthingHome.path() + "/config.xml", configXml(*self, *peer).toUtf8());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("STNOUPGRADE", "1");
            env.insert("STNODEFAULTFOLDER", "1");
            env.insert("HOME", self->syncthingHome.path());
            self->syncthing.setProcessEnvironment(env);
            self->syncthing.setProcessChannelMode(QProcess::MergedChannels);
            self->syncthing.setStandardOutputFile(self->syncthingHome.path() + "/log.txt");
            self->syncthing.start("syncthing", {"serve", "--home=" + self->syncthingHome.path(), "--no-browser",
                                                "--no-restart", "--no-upgrade", "--no-default-folder"});
            QThread::msleep(1000);  // the second a moment after the first: no crossed dials
        }
        const bool connected = xt::waitFor(
            [&] {
                const QJsonObject c = a->rest("GET", "/rest/system/connections").value("connections").toObject();
                return c.value(b->deviceId).toObject().value("connected").toBool();
            },
            90000);
        if (!connected) {
            setupFailure = "the two Syncthing instances did not connect on 127.0.0.1";
            for (Machine* m : {a.get(), b.get()})
                std::cerr << "Syncthing " << m->name.toStdString() << ":\n" << readAll(m->syncthingHome.path() + "/log.txt").right(4000).toStdString() << std::endl;
        }
    }
    static void TearDownTestSuite() {
        for (Machine* m : {a.get(), b.get()}) {
            if (!m) continue;
            m->closeProgram();
            m->syncthing.terminate();
            if (!m->syncthing.waitForFinished(5000)) m->syncthing.kill();
            m->syncthing.waitForFinished(2000);
            m->screen.stop();
        }
        a.reset();
        b.reset();
    }

    void SetUp() override {
        if (!onlyLoopback()) FAIL() << "not in a network namespace of loopback only (run through tests/sync/in_own_network.sh)";
        // The wrapper has looked for the tools: what is missing now is a failure.
        if (!setupFailure.isEmpty()) FAIL() << "could not set up the two machines: " << setupFailure.toStdString();
    }

    // Both sides hold the same bytes in every synced file, and neither has anything to do.
    static bool settled() {
        for (Machine* m : {a.get(), b.get()}) m->scanNow();
        return xt::waitFor(
            [&] {
                for (Machine* m : {a.get(), b.get()}) {
                    const QJsonObject s = m->rest("GET", "/rest/db/status?folder=notes");
                    if (s.value("state").toString() != "idle" || s.value("needTotalItems").toInt() != 0) return false;
                    const QJsonObject c = m->rest("GET", "/rest/db/completion?folder=notes&device=" + (m == a.get() ? b : a)->deviceId);
                    if (c.value("completion").toDouble() < 100.0) return false;
                }
                return syncedFiles(*a) == syncedFiles(*b);
            },
            60000);
    }
    static QMap<QString, QByteArray> syncedFiles(const Machine& m) {
        QMap<QString, QByteArray> out;
        QDirIterator it(m.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(m.folder()).relativeFilePath(f);
            if (rel.startsWith("home/") || rel.startsWith("runtime/") || rel.startsWith(".st") || rel == "quorvane" ||
                rel == "libquorvane_webview.so" || rel.startsWith(".syncthing."))
                continue;
            out.insert(rel, readAll(f));
        }
        return out;
    }
    // Sync paused between the two: the machines are apart.
    void apart(bool on) {
        a->rest("POST", QString("/rest/system/%1?device=%2").arg(on ? "pause" : "resume", b->deviceId));
        if (!on) QThread::msleep(1000);
        b->rest("POST", QString("/rest/system/%1?device=%2").arg(on ? "pause" : "resume", a->deviceId));
        if (!on)
            xt::waitFor([&] {
                return a->rest("GET", "/rest/system/connections").value("connections").toObject().value(b->deviceId).toObject().value("connected").toBool();
            }, 60000);
    }
    // The file as the machine's own program wrote it has reached the other machine.
    static bool arrives(const Machine& m, const QString& file, const std::function<bool(const QByteArray&)>& good, int ms = 30000) {
        return xt::waitFor([&] { return good(readAll(m.path(file))); }, ms);
    }
    void startBoth() {
        a->startProgram();
        QThread::msleep(300);
        b->startProgram();
        ASSERT_TRUE(a->openStrip());
        ASSERT_TRUE(b->openStrip());
    }
    // Notices answered while waiting for cond.
    bool waitAnswering(const std::function<bool()>& cond, int ms) {
        return xt::waitFor([&] {
            a->answerNotices();
            b->answerNotices();
            return cond();
        }, ms);
    }

    // 新增 through the dialog: a name, 新增檔案, the save dialog with a name, then typing.
    static void addThroughDialog(Machine& m, const QString& name, const QString& text) {
        ASSERT_TRUE(m.openStrip());
        m.moveTo(QPoint(1220, 45), QPoint(1033, 57));
        m.xdo({"click", "1"});  // 新增
        ASSERT_TRUE(xt::waitFor([&] { return m.focused() == "Form3"; })) << m.focused().toStdString();
        QThread::msleep(300);
        m.xdo({"type", name});
        const QString dialog = m.x("xdotool", {"search", "--onlyvisible", "--name", "^Form3$"}).split('\n', Qt::SkipEmptyParts).value(0);
        ASSERT_FALSE(dialog.isEmpty());
        const QRect g = m.geometryOf(dialog);
        m.moveTo(QPoint(1033, 57), g.topLeft() + QPoint(8 + 48, 120 + 12));
        m.xdo({"click", "1"});  // 確定: the save dialog
        ASSERT_TRUE(xt::waitFor([&] { return m.focused() == QStringLiteral("儲存檔案"); })) << m.focused().toStdString();
        QThread::msleep(300);
        m.xdo({"type", name});
        m.xdo({"key", "Return"});
        ASSERT_TRUE(xt::waitFor([&] { return m.focused() == "Form1"; })) << m.focused().toStdString();
        QThread::msleep(300);
        m.xdo({"type", "--delay", "30", text});
    }

    // After both programs have closed and the folders are settled: every text is in some
    // file, and each file holding one that is not a note was named in a notice.
    void everyTextKept() {
        ASSERT_TRUE(a->closeProgram());
        ASSERT_TRUE(b->closeProgram());
        ASSERT_TRUE(settled());
        // A notes list that conflicted as the programs closed is merged at their next start:
        // one more start on each side, whatever it tells answered, closed again.
        startBoth();
        waitAnswering([] { return false; }, 3000);
        ASSERT_TRUE(a->closeProgram());
        ASSERT_TRUE(b->closeProgram());
        ASSERT_TRUE(settled());
        for (Machine* m : {a.get(), b.get()}) {
            const QMap<QString, QByteArray> files = syncedFiles(*m);
            const QByteArray reg = readAll(m->path("quorvane.ini"));
            for (const QString& text : texts) {
                QStringList holders;
                for (auto it = files.cbegin(); it != files.cend(); ++it)
                    if (it.key() != "quorvane.ini" && it.value().contains(text.toUtf8())) holders << it.key();
                EXPECT_FALSE(holders.isEmpty()) << m->name.toStdString() << ": no file holds \"" << text.toStdString() << "\"";
                for (const QString& h : holders) {
                    const bool listed = reg.contains(("FileName=" + h + "\n").toUtf8());
                    bool named = false;
                    for (const QString& n : a->noticesSeen + b->noticesSeen) named = named || n.contains(h);
                    EXPECT_TRUE(listed || named) << m->name.toStdString() << ": " << h.toStdString()
                                                 << " holds \"" << text.toStdString() << "\" but is no note and no notice named it\n"
                                                 << "its notes list:\n" << reg.toStdString();
                }
            }
        }
    }
};

std::unique_ptr<Machine> TwoMachines::a;
std::unique_ptr<Machine> TwoMachines::b;
QString TwoMachines::setupFailure;

// Case: an open, unedited note shows what the other machine typed.
TEST_F(TwoMachines, AnOpenNoteShowsWhatTheOtherMachineTyped) {
    ASSERT_TRUE(writeAll(a->path("shared.txt"), "shared note\n"));
    ASSERT_TRUE(writeAll(a->path("quorvane.ini"), section("shared", "shared.txt")));
    texts << "shared note";
    ASSERT_TRUE(settled());
    startBoth();
    ASSERT_EQ(a->memoText(), "shared note\n");
    b->typeIntoFront("typed on B");
    texts << "typed on B";
    ASSERT_TRUE(arrives(*a, "shared.txt", [](const QByteArray& s) { return s.contains("typed on B"); }));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(xt::waitFor([&] { return a->memoText().contains("typed on B"); }, 2500)) << a->memoText().toStdString();
    std::cout << "A shows B's typing " << t.elapsed() << " ms after it reached A's disk" << std::endl;
    everyTextKept();
}

// Case: a note added on A through 新增 appears on B, its path relative to the folder (which
// lies elsewhere on B), its text readable there.
TEST_F(TwoMachines, ANoteAddedOnAAppearsOnBWithAPathThatTravels) {
    texts << "shared note" << "typed on B";
    startBoth();
    addThroughDialog(*a, "trip", "packed on A");
    texts << "packed on A";
    ASSERT_TRUE(arrives(*b, "quorvane.ini", [](const QByteArray& s) { return s.contains("[trip]\nComponent=1\nFileName=trip.txt\n"); }));
    ASSERT_TRUE(arrives(*b, "trip.txt", [](const QByteArray& s) { return s == "packed on A"; }));
    // On B, the new tab is the last one: within two seconds it is there with A's text.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(xt::waitFor([&] {
        b->memoText();
        for (int i = 0; i < 3; ++i)
            if (b->nextTabText() == "packed on A") return true;
        return false;
    }, 6000));
    std::cout << "B shows A's new note " << t.elapsed() << " ms after its list arrived (three tab looks included)" << std::endl;
    everyTextKept();
}

// Case: both edit the same note while apart: the engine's conflict copy is told of on both
// machines, named, and opened as a note; neither text is lost.
TEST_F(TwoMachines, BothEditedWhileApartBothTextsStayAndTheCopyIsTold) {
    texts << "shared note" << "typed on B" << "packed on A";
    apart(true);
    startBoth();
    a->typeIntoFront(" A apart");
    b->typeIntoFront(" B apart");
    texts << " A apart" << " B apart";
    ASSERT_TRUE(arrives(*a, "shared.txt", [](const QByteArray& s) { return s.contains(" A apart"); }, 8000));
    ASSERT_TRUE(arrives(*b, "shared.txt", [](const QByteArray& s) { return s.contains(" B apart"); }, 8000));
    QThread::msleep(1500);
    apart(false);
    // The copy reaches both; each program tells of it.
    ASSERT_TRUE(waitAnswering([&] {
        bool both = true;
        for (Machine* m : {a.get(), b.get()}) {
            bool told = false;
            for (const QString& n : m->noticesSeen) told = told || n.contains(".sync-conflict-");
            both = both && told;
        }
        return both;
    }, 60000)) << "notices A: " << a->noticesSeen.join(" | ").toStdString() << " B: " << b->noticesSeen.join(" | ").toStdString()
               << "\nfiles A: " << QStringList(syncedFiles(*a).keys()).join(' ').toStdString()
               << "\nfiles B: " << QStringList(syncedFiles(*b).keys()).join(' ').toStdString()
               << "\nwindows A: " << a->windows().toStdString() << "\nwindows B: " << b->windows().toStdString();
    everyTextKept();
}

// Case: both add a note while apart: the notes list conflicts, the copy is merged on the
// machines and both notes are listed on both.
TEST_F(TwoMachines, BothAddedANoteWhileApartBothAreListedOnBoth) {
    texts << "shared note" << "typed on B" << "packed on A" << " A apart" << " B apart";
    apart(true);
    startBoth();
    for (Machine* m : {a.get(), b.get()}) {
        addThroughDialog(*m, "from" + m->name, "written on " + m->name);
        texts << "written on " + m->name;
    }
    for (Machine* m : {a.get(), b.get()})
        ASSERT_TRUE(arrives(*m, "from" + m->name + ".txt", [&](const QByteArray& s) { return s == "written on " + m->name; }, 8000));
    QThread::msleep(1500);
    apart(false);
    // The notes list conflicts; its copy is merged: both notes listed on both machines.
    EXPECT_TRUE(waitAnswering([&] {
        for (Machine* m : {a.get(), b.get()}) {
            const QByteArray reg = readAll(m->path("quorvane.ini"));
            if (!reg.contains("FileName=fromA.txt\n") || !reg.contains("FileName=fromB.txt\n")) return false;
        }
        return true;
    }, 60000)) << readAll(a->path("quorvane.ini")).toStdString() << "\n---\n" << readAll(b->path("quorvane.ini")).toStdString();
    everyTextKept();
}

// Case: A types on while B's change of the same note arrives: neither text is lost, and a copy
// that keeps one of them is named in a notice.
TEST_F(TwoMachines, TypingOnAWhileAChangeFromBArrivesLosesNeither) {
    texts << "shared note" << "typed on B" << "packed on A" << " A apart" << " B apart" << "written on A" << "written on B";
    startBoth();
    ASSERT_TRUE(settled());
    // A types word by word, as a user does who looks up when a question comes (and answers
    // it first); meanwhile B types and its autosave travels to A.
    const QStringList words = {"alpha1", "bravo2", "charlie3", "delta4", "echo5", "foxtrot6", "golf7", "hotel8", "india9", "juliet10"};
    for (int i = 0; i < words.size(); ++i) {
        a->answerNotices();
        // "_" between words: a space would press the button of a box that comes up meanwhile.
        a->typeIntoFront("_" + words[i]);
        // A word typed while no question was up is in a memo; one that met a question
        // coming up may have gone to the question.
        if (!a->boxUp()) texts << words[i];
        if (i == 1) {
            b->typeIntoFront(" B meanwhile");
            texts << " B meanwhile";
        }
        QThread::msleep(350);
    }
    // B's words reach A, in the note or in a copy beside it, whichever side's write came first.
    EXPECT_TRUE(waitAnswering([&] {
        const QMap<QString, QByteArray> files = syncedFiles(*a);
        for (const QByteArray& bytes : files)
            if (bytes.contains(" B meanwhile")) return true;
        return false;
    }, 20000));
    // Whatever was asked is answered with its default, as a user who presses Return does.
    waitAnswering([] { return false; }, 6000);
    everyTextKept();
}

// Case: one side's folder brings a note whose name is nearly as long as a file name may be
// (80 CJK characters, 244 bytes) and a link to nothing outside the folder listed as a note:
// the long note's typing reaches the other machine and shows there, and nothing is ever made
// where the link points, on either side.
TEST_F(TwoMachines, ALongNamedNoteAndALinkToNothingOnOneSideHarmNothing) {
    texts << "shared note" << "typed on B" << "packed on A" << " A apart" << " B apart" << "written on A"
          << "written on B" << " B meanwhile";
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/autostart"));
    const QString target = outside.path() + "/autostart/evil.desktop";
    QString longName;
    for (int i = 0; i < 80; ++i) longName += QStringLiteral("長");
    longName += ".txt";
    ASSERT_TRUE(writeAll(a->path(longName), "long note\n"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(a->path("linked.txt")).constData()), 0);
    ASSERT_TRUE(writeAll(a->path("quorvane.ini"),
                         section("long", longName) + readAll(a->path("quorvane.ini")) + section("linked", "linked.txt")));
    texts << "long note";
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QFileInfo(b->path("linked.txt")).isSymLink()) << "the engine did not carry the link";
    startBoth();
    a->typeIntoFront(" typed on A");
    texts << " typed on A";
    ASSERT_TRUE(arrives(*b, longName, [](const QByteArray& s) { return s == "long note\n typed on A"; }));
    EXPECT_TRUE(xt::waitFor([&] { return b->memoText() == "long note\n typed on A"; }, 2500)) << b->memoText().toStdString();
    waitAnswering([] { return false; }, 2000);
    everyTextKept();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QDir(outside.path() + "/autostart").isEmpty());
    for (Machine* m : {a.get(), b.get()}) EXPECT_TRUE(QFileInfo(m->path("linked.txt")).isSymLink()) << m->name.toStdString();
}

}  // namespace
