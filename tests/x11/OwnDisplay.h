#pragma once
// An X server and a window manager of a test's own: Xvfb, which picks a free display
// itself (-displayfd), and openbox on it, ready once openbox has taken over the screen.
//
// The test does not run an event loop while it waits, and a QProcess learns that its
// process began, ended or wrote only when asked to wait for it: a window manager that
// ends at once would otherwise stay "starting", its words unread, and be waited for in
// vain. So each wait asks (waitForFinished(0)), and what openbox and Xvfb write goes
// to files, which never fill up the way an unread pipe does and can be shown when
// something goes wrong.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>

namespace xt {

class OwnDisplay {
public:
    OwnDisplay() = default;
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    ~OwnDisplay() { stop(); }

    // Starts both; true once openbox manages the screen. A window manager that ends is
    // started again, a server that ends is made again; why says what each said.
    bool start(QString* why) {
        QString said;
        for (int server = 0; server < 2; ++server) {
            if (!startServer(&said)) continue;
            for (int wmStart = 0; wmStart < 3; ++wmStart) {
                const Outcome o = startWindowManager(&said);
                if (o == Outcome::Managed) {
                    // Shown in the test's log: what went wrong before a later try came up.
                    if (!said.isEmpty()) std::cerr << "the X server and window manager came up after:\n" << said.toStdString();
                    return true;
                }
                if (o == Outcome::ServerEnded) break;
            }
            stop();
        }
        if (why) *why = said;
        return false;
    }

    // Ends openbox, then the server.
    void stop() {
        for (QProcess* p : {&wm, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // An X tool's output on this display, whatever DISPLAY the test has.
    QString tool(const QString& program, const QStringList& args, QString* errors = nullptr) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString name;  // ":N"
    QProcess xvfb, wm;

private:
    enum class Outcome { Managed, WmEnded, NotManaged, ServerEnded };

    QString file(const char* leaf) const { return logs.path() + '/' + leaf; }
    static QString contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    static QString ending(QProcess& p) {
        return p.exitStatus() == QProcess::CrashExit ? QString("killed by a signal")
                                                     : QString("ended with status %1").arg(p.exitCode());
    }

    bool startServer(QString* said) {
        name.clear();
        xvfb.setStandardErrorFile(file("xvfb.log"), QIODevice::Append);
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(10000)) {
            *said += "Xvfb did not start: " + xvfb.errorString() + "\n";
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!xvfb.canReadLine() && xvfb.state() != QProcess::NotRunning && t.elapsed() < 30000)
            xvfb.waitForReadyRead(100);
        const QString n = QString::fromUtf8(xvfb.readLine()).trimmed();
        if (n.isEmpty()) {
            if (xvfb.state() != QProcess::NotRunning) {
                xvfb.kill();
                xvfb.waitForFinished(3000);
            }
            *said += "Xvfb gave no display number (" + ending(xvfb) + "): " + contents(file("xvfb.log")) + "\n";
            return false;
        }
        name = ':' + n;
        return true;
    }

    Outcome startWindowManager(QString* said) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        // A window manager of a test's own joins no session of the user's.
        env.remove("SESSION_MANAGER");
        wm.setProcessEnvironment(env);
        wm.setProcessChannelMode(QProcess::MergedChannels);
        wm.setStandardOutputFile(file("openbox.log"), QIODevice::Append);
        wm.start("openbox", {"--sm-disable"});
        if (!wm.waitForStarted(10000)) {
            *said += "openbox did not start on " + name + ": " + wm.errorString() + "\n";
            return Outcome::WmEnded;
        }
        QString xpropErrors;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (xvfb.waitForFinished(0) || xvfb.state() == QProcess::NotRunning) {
                if (wm.state() != QProcess::NotRunning) {
                    wm.kill();
                    wm.waitForFinished(3000);
                }
                *said += "the X server of " + name + " " + ending(xvfb) + " before openbox took over: " +
                         contents(file("xvfb.log")) + "\nopenbox: " + contents(file("openbox.log")) + "\n";
                return Outcome::ServerEnded;
            }
            if (wm.waitForFinished(0) || wm.state() == QProcess::NotRunning) {
                *said += "openbox on " + name + " " + ending(wm) + " before it took over: " +
                         contents(file("openbox.log")) + "\n";
                return Outcome::WmEnded;
            }
            if (tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &xpropErrors).contains("window id"))
                return Outcome::Managed;
            QThread::msleep(50);
        }
        *said += "openbox on " + name + " did not take over in 30 s (xprop: " + xpropErrors.trimmed() +
                 "); it said: " + contents(file("openbox.log")) + "\n";
        wm.kill();
        wm.waitForFinished(3000);
        return Outcome::NotManaged;
    }

    QTemporaryDir logs;
};

}  // namespace xt
