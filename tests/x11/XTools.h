#pragma once
// Drives the real program on the test's X server with the ordinary X tools.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

namespace xt {

// The window's menu as the keyboard walks it from the top (the separator is passed over):
// the Down presses that reach an entry, then the keys after it. 「再提醒一次」 is there only
// while a fired reminder can be put off.
inline QStringList menuKeys(const QString& entry, const QStringList& then = {}, bool snoozeShown = false) {
    QStringList order{QStringLiteral("時間提示1"), QStringLiteral("時間提示2"), QStringLiteral("增加時間提示"),
                      QStringLiteral("尋找筆記…"), QStringLiteral("版本記錄…"), QStringLiteral("最近刪除的筆記…"),
                      QStringLiteral("離開")};
    if (snoozeShown) order << QStringLiteral("再提醒一次");
    order << QStringLiteral("取消時間提示");
    const qsizetype at = order.indexOf(entry);
    EXPECT_GE(at, 0) << "no menu entry " << entry.toStdString();
    QStringList keys;
    for (qsizetype i = 0; i <= at; ++i) keys << QStringLiteral("Down");
    return keys + then;
}

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Puts bytes in a file (its folder made first); a file that cannot be written fails the test.
inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QString tool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QRect geometry(const QString& id) {
    const QString out = tool("xwininfo", {"-id", id});
    auto num = [&](const char* label) {
        QRegularExpression re(QString("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
        return re.match(out).captured(1).toInt();
    };
    return QRect(num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height"));
}

// The strip's window: the program's visible top-level of the tab's or the strip's size.
inline std::optional<QString> stripWindow(qint64 pid) {
    const QStringList ids = tool("xdotool", {"search", "--all", "--pid", QString::number(pid), "--name", "^Form1$"})
                                .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QRect g = geometry(id);
        if ((g.width() == 100 && g.height() == 50) || (g.width() == 275 && g.height() == 435)) return id;
    }
    return std::nullopt;
}

inline bool waitFor(const std::function<bool()>& cond, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond()) return true;
        QThread::msleep(50);
    }
    return cond();
}

// Moves in small steps, so the program sees motion over its surface.
inline void moveTo(const QPoint& from, const QPoint& to, int steps = 8) {
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        tool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(30);
    }
}

inline void xdo(const QStringList& args) { tool("xdotool", args); }

// What the X server shows in area.
inline QImage grab(const QRect& area) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/shot.png";
    tool("import", {"-window", "root", "-crop",
                    QString("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()), "+repage",
                    file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// The first mapped window of that exact title, empty when none is.
inline QString visibleWindow(const QString& title) {
    // Each window's name compared here: xdotool's own --name pattern goes through the
    // locale, and in a plain C locale (a login shell without LANG) no CJK title matches.
    const QStringList ids = tool("xdotool", {"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids)
        if (tool("xdotool", {"getwindowname", id}).trimmed() == title) return id;
    return QString();
}

// The title of the window that has the keyboard.
inline QString focusedName() { return tool("xdotool", {"getwindowfocus", "getwindowname"}).trimmed(); }

// A private copy of the program with its own registry beside it and its own runtime folder.
class Program {
public:
    Program() {
        const QString build = QStringLiteral(QUORVANE_BUILD_DIR);
        QFile::copy(build + "/quorvane", dir.path() + "/quorvane");
        QFile::copy(build + "/libquorvane_webview.so", dir.path() + "/libquorvane_webview.so");
        QDir().mkdir(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Program() {
        for (QProcess* p : procs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
            delete p;
        }
    }
    QString path(const QString& name) const { return dir.path() + '/' + name; }
    QString registry() const { return path("quorvane.ini"); }
    QString runtime() const { return path("runtime"); }

    // extra: variables set (an empty value removes one) over the ones given here, for
    // instance QT_QPA_PLATFORM as a session sets it.
    QProcess* start(const QList<QPair<QString, QString>>& extra = {}) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("DISPLAY", qEnvironmentVariable("QUORVANE_TEST_DISPLAY"));
        env.remove("QT_QPA_PLATFORM");
        env.remove("QUORVANE_X11_TESTS");
        for (const auto& [name, value] : extra) {
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        }
        // Under the sanitizers the program itself is checked for memory errors; its
        // leak check stays off: loading the browser library leaves allocations of the
        // system's loader behind that no stack leads back from.
        if (env.contains("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(path("quorvane"), {});
        p->waitForStarted(5000);
        procs << p;
        return p;
    }

    QTemporaryDir dir;
    QList<QProcess*> procs;
};

// Opens the strip's tab under the pointer, as a user's mouse does, and clicks into the
// note in front's memo: where a user starts typing.
inline void openAndClickIntoTheMemo(const QString& id) {
    const QRect g = geometry(id);
    moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
    ASSERT_TRUE(waitFor([&] { return geometry(id).width() == 275; }));
    moveTo(QPoint(g.left() + 40, g.top() + 20), QPoint(1100, 300), 4);
    xdo({"click", "1"});
    ASSERT_TRUE(waitFor([] { return focusedName() == "Form1"; })) << focusedName().toStdString();
}

}  // namespace xt
