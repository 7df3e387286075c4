// The loader of the browser module, and the web view factory the notes use.
#include "platform/WebView.h"

#include "platform/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

namespace {

using MakeViewFn = QWidget* (*)(QWidget* parent, const QUrl* url);

// What the browser says on every first start, none of it a fault: that it is started
// late from a module (on purpose: a start without web notes does not pay for it), the
// sandbox that root runs without, the dump of its settings, and its own log below the
// fatal level. Anything else still reaches the terminal.
QtMessageHandler shownHandler = nullptr;

bool routineBrowserStartMessage(const QMessageLogContext& context, const QString& text) {
    if (context.category && qstrcmp(context.category, "qt.webenginecontext") == 0) return true;
    return text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
           text.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set")) ||
           text == QLatin1String("Sandboxing disabled by user.");
}

void quietBrowserStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg && routineBrowserStartMessage(context, text)) return;
    shownHandler(type, context, text);
}

// From before the browser's library is loaded until its first view exists.
class QuietBrowserStart {
public:
    QuietBrowserStart() {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--log-level")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --log-level=3");
        shownHandler = qInstallMessageHandler(quietBrowserStart);
    }
    ~QuietBrowserStart() { qInstallMessageHandler(shownHandler); }
};

class ModuleWebViewFactory : public WebViewFactory {
public:
    QWidget* create(QWidget* sheet, const QString& address) override {
        std::optional<QuietBrowserStart> quiet;
        if (!make_) {
            quiet.emplace();
            load();
        }
        const QUrl url = webNoteUrl(address);
        return make_(sheet, &url);
    }

private:
    void load() {
        QStringList tried;
        for (const QString& candidate : webViewModuleCandidates()) {
            if (!QFileInfo::exists(candidate)) continue;
            library_.setFileName(candidate);
            library_.setLoadHints(QLibrary::ExportExternalSymbolsHint);
            if (library_.load()) {
                make_ = reinterpret_cast<MakeViewFn>(library_.resolve("quorvane_make_web_view"));
                if (make_) return;
                tried << webViewLoadError(candidate, QString());
                library_.unload();
            } else {
                tried << webViewLoadError(candidate, library_.errorString());
            }
        }
        throw UserError(QStringLiteral("無法載入網頁元件：%1")
                            .arg(tried.isEmpty() ? QStringLiteral("找不到 libquorvane_webview.so")
                                                 : tried.join(QStringLiteral("；"))));
    }

    QLibrary library_;
    MakeViewFn make_ = nullptr;
};

ModuleWebViewFactory& factory() {
    static ModuleWebViewFactory f;
    return f;
}

}  // namespace

WebViewFactory& defaultWebViewFactory() { return factory(); }


QUrl webNoteUrl(const QString& address) {
    if (QDir::isAbsolutePath(address) && !address.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(address);
    return QUrl::fromUserInput(address);
}

QString webNoteProblem(const QString& address) {
    if (address.trimmed().isEmpty()) return QStringLiteral("沒有網址");
    const QUrl url = webNoteUrl(address);
    if (!url.isValid() || url.isEmpty()) return QStringLiteral("「%1」不是有效的網址").arg(address);
    if (!url.isLocalFile()) return QString();
    const QFileInfo page(url.toLocalFile());
    if (!page.exists()) return QStringLiteral("找不到檔案「%1」").arg(page.filePath());
    if (page.isDir()) return QStringLiteral("「%1」是資料夾，不是網頁檔").arg(page.filePath());
    if (!page.isReadable()) return QStringLiteral("無法讀取檔案「%1」").arg(page.filePath());
    return QString();
}

QString webViewLoadError(const QString& file, const QString& loaderText) {
    if (loaderText.isEmpty()) return QStringLiteral("「%1」裡沒有網頁檢視").arg(file);
    // "libX.so.6: cannot open shared object file": a library it needs is not installed.
    static const QRegularExpression missing(QStringLiteral("([^\\s:()]+): cannot open shared object file"));
    const QRegularExpressionMatch m = missing.match(loaderText);
    // A name with a folder is the module itself (or a variant of it the loader tried).
    if (m.hasMatch() && !m.captured(1).contains(QLatin1Char('/')))
        return QStringLiteral("「%1」需要的程式庫 %2 沒有安裝").arg(file, m.captured(1));
    if (m.hasMatch()) return QStringLiteral("找不到「%1」").arg(file);
    if (loaderText.contains(QLatin1String("undefined symbol")))
        return QStringLiteral("「%1」與安裝的 Qt 版本不相符").arg(file);
    if (loaderText.contains(QLatin1String("ELF")) || loaderText.contains(QLatin1String("file too short")))
        return QStringLiteral("「%1」不是可以載入的程式庫").arg(file);
    return QStringLiteral("無法載入「%1」").arg(file);
}

namespace {

QString& chosenModule() {
    static QString path;
    return path;
}

}  // namespace

void useWebViewModule(const QString& path) { chosenModule() = path; }

QStringList webViewModuleCandidates() {
    const QString dir = QCoreApplication::applicationDirPath();
    QStringList out;
    if (!chosenModule().isEmpty()) out << chosenModule();
    out << dir + QStringLiteral("/libquorvane_webview.so")
        << dir + QStringLiteral("/" QUORVANE_MODULE_FROM_BIN "/libquorvane_webview.so");
    return out;
}
