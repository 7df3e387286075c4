// The program's start: environment, one copy per user, the windows, the message loop, the way out.
#include "app/Startup.h"

#include "app/DesktopFont.h"
#include "app/Notify.h"
#include "platform/Prompts.h"
#include "app/Screens.h"
#include "app/SingleInstance.h"
#include "app/TrayIcon.h"
#include "app/Unit1.h"
#include "notes/Registry.h"
#include "notes/Unit3.h"
#include "reminders/Unit2.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signo) {
    const char c = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP take the same way out as "X": notes written, lock released.
void closeOnSignals(TForm1* form) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, form);
    QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        form->close();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

QFont uiFont() {
    // A CJK face that draws the captions whole inside the small buttons.
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    return f;
}

// The lock could not be made: said on stderr and, where there is a display, in a
// message box; the program ends with a failure status.
int refuseToStart(int argc, char** argv, const QString& why) {
    const QString text = QStringLiteral("Quorvane 無法啟動：%1。").arg(why);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty()) {
        QApplication app(argc, argv);
        QApplication::setFont(uiFont());
        QApplication::setWindowIcon(quorvaneIcon());
        QtPrompts().showError(nullptr, text);
    }
    return 1;
}

// Kept on this machine, outside the notes' folder (which a sync engine may carry to
// another machine, whose user has not seen these notices).
QString toldCopiesPath() {
    QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quorvane/conflict-copies-told");
}

}  // namespace

PlatformChoice chooseQtPlatform(const QByteArray& chosen, const QByteArray& sessionType, const QByteArray& display) {
    PlatformChoice c;
    // "wayland", "wayland-egl", "wayland;xcb": a Wayland window cannot place itself or
    // stay on top, so the strip needs the X display that XWayland gives.
    if (chosen.toLower().startsWith("wayland")) {
        if (display.isEmpty()) {
            c.runnable = false;
            c.message = QStringLiteral(
                            "quorvane：無法在 QT_QPA_PLATFORM=%1 下執行：便條必須自己定位並保持在最上層，"
                            "在 Wayland 上只有透過 XWayland 才做得到，但沒有 X 顯示器（未設定 DISPLAY）。"
                            "請開啟桌面的 XWayland 後再啟動。")
                            .arg(QString::fromLocal8Bit(chosen))
                            .toUtf8();
        } else {
            c.platform = "xcb";
            c.message = QStringLiteral("quorvane：不採用 QT_QPA_PLATFORM=%1，改用 X 顯示器 %2（XWayland），"
                                       "便條才能自己定位並保持在最上層。")
                            .arg(QString::fromLocal8Bit(chosen), QString::fromLocal8Bit(display))
                            .toUtf8();
        }
        return c;
    }
    // The X11 platform, asked for or Qt's own choice, without an X display: an ssh session,
    // a console. Said in one line instead of Qt's abort.
    const QByteArray lower = chosen.trimmed().toLower();
    if ((lower.isEmpty() || lower == "xcb") && display.isEmpty()) {
        c.runnable = false;
        c.message = QByteArrayLiteral("quorvane：需要桌面工作階段才能執行：沒有 X 顯示器（未設定 DISPLAY）。"
                                      "請在桌面（X11，或有 XWayland 的 Wayland）裡啟動。");
        return c;
    }
    if (chosen.isEmpty() && sessionType.trimmed().toLower() == "wayland") c.platform = "xcb";
    return c;
}

bool prepareEnvironment() {
    const PlatformChoice platform =
        chooseQtPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"));
    if (!platform.message.isEmpty()) std::fprintf(stderr, "%s\n", platform.message.constData());
    if (!platform.runnable) return false;
    if (!platform.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform.platform);
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No Qt::AA_ShareOpenGLContexts: it makes Qt create a GL context at start-up, which
    // loads the software renderer (about 60 MiB) into every start, web notes or not.
    // The widget browser view renders without it.
    return true;
}

int quorvaneMain(int argc, char** argv) {
    if (!prepareEnvironment()) return 1;
    // --find: the strip opens with its find field (in the copy that runs already, if one does).
    bool findAtStart = false;
    for (int i = 1; i < argc; ++i) findAtStart = findAtStart || qstrcmp(argv[i], "--find") == 0;
    // Before anything else: a second copy asks the running one to show itself and ends
    // without touching any file (and without even connecting to the display).
    // A copy that is ending does not take the request: once it has let go of the lock,
    // this one starts in its place.
    SingleInstance instance;
    // Whatever runtime folder this start was given: never a second copy on the same notes list.
    instance.setSharedKey(defaultRegistryPath(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))));
    for (bool held = true; held;) {
        switch (instance.tryAcquire()) {
        case SingleInstance::Lock::Acquired: held = false; break;
        case SingleInstance::Lock::Failed: return refuseToStart(argc, argv, instance.error());
        case SingleInstance::Lock::HeldByAnotherCopy:
            switch (instance.askRunningCopyToShow(30000, findAtStart)) {
            case SingleInstance::Answer::Shown: return 0;
            case SingleInstance::Answer::Ended: continue;
            case SingleInstance::Answer::NoAnswer:
                std::fprintf(stderr, "%s\n",
                             QStringLiteral("quorvane：已有一份在執行，但無法請它開啟便條：%1。")
                                 .arg(instance.error())
                                 .toLocal8Bit()
                                 .constData());
                return 1;
            }
            break;
        }
    }
    // The notes list is read while the display and the window are made.
    registry::readTableEarly(defaultRegistryPath(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))));
    // Without a runtime folder of the session (none named, or the one named is not there),
    // the lock's private folder serves as one, for Qt's own files too (instead of a
    // warning and a folder Qt makes in /tmp).
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QFileInfo(instance.lockPath()).path()));

    const std::unique_ptr<QApplication> application = makeApplication(argc, argv);
    QApplication& app = *application;
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(uiFont());
    // Qt's own dialogs (file choice, buttons) in Traditional Chinese, where the
    // translations are installed.
    static QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(quorvaneIcon());

    // Listening before the notes load: a later start meanwhile waits in the socket's
    // queue (or for a message box of the loading), and its strip is shown once they are in.
    if (!instance.listen()) std::fprintf(stderr, "quorvane：%s\n", instance.error().toLocal8Bit().constData());
    std::unique_ptr<TForm1> form1;
    instance.setTakesRequests([&] { return !form1 || !form1->isEnding(); });
    bool showWhenLoaded = false;
    QObject::connect(&instance, &SingleInstance::anotherStart, &app, [&] {
        if (form1 && !showWhenLoaded && form1->isVisible())
            form1->showStrip();
        else
            showWhenLoaded = true;
    });
    QObject::connect(&instance, &SingleInstance::findAsked, &app, [&] {
        if (form1 && !showWhenLoaded && form1->isVisible())
            form1->openFind();
        else
            findAtStart = true;
    });

    QtPrompts prompts;
    TForm1::Options options;
    options.registryPath = defaultRegistryPath(QCoreApplication::applicationFilePath());
    options.prompts = &prompts;
    options.removeLeftovers = true;  // we hold the lock: no other copy is writing
    options.restoreRemindersLater = true;  // the window first
    options.toldCopiesPath = toldCopiesPath();
    options.versionsPath = QFileInfo(options.toldCopiesPath).path() + QStringLiteral("/versions");
    options.deletedPath = QFileInfo(options.toldCopiesPath).path() + QStringLiteral("/deleted");
    form1 = std::make_unique<TForm1>(options);
    form1->setObjectName(QStringLiteral("Form1"));
    form1->FormCreate();  // the two dialogs are made the first time they are shown
    form1->setAfterClose([&instance] { instance.release(); });
    closeOnSignals(form1.get());
    watchScreens(form1.get());  // back to the corner when the screens change
    // The session ends: write what was typed, whatever the session manager does next.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, form1.get(),
                     [&](QSessionManager&) { form1->notes().saveEditedNotes(nullptr); });

    form1->show();
    // The tray icon right after the window is on its way, not before it.
    QTimer::singleShot(0, form1.get(), [&] {
        if (showWhenLoaded) {
            showWhenLoaded = false;
            form1->showStrip();
        }
        if (findAtStart) {
            findAtStart = false;
            form1->openFind();
        }
        form1->startTrayIcon();
        notifyReminders(form1.get());  // a reminder is also a desktop notification
    });
    const int rc = app.exec();
    if (!form1->closedCleanly()) form1->notes().saveEditedNotes(nullptr);
    instance.release();  // while the application object still exists
    return rc;
}
