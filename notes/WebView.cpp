/*
 * Turns a web note's address into a browser view, through a function looked up in a library that
 * is loaded when the first view is asked for. One factory serves the whole program and keeps the
 * library and the function pointer, so later notes go straight to the call. The paths to try are
 * listed anew at each load, so a module chosen after one has succeeded has no effect. Failing to
 * load or to create a view ends in a UserError.
 */
#include "notes/WebView.h"

#include "app/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

namespace {

using MakeViewFn = QWidget* (*)(QWidget* parent, const QUrl* url, QString* error);

class ModuleWebViewFactory : public WebViewFactory {
public:
    QWidget* create(QWidget* sheet, const QString& address) override {
        // After a failed load make_ is still null, so the next web note tries again.
        if (!make_) load();
        QString error;
        const QUrl url = webNoteUrl(address);
        QWidget* view = make_(sheet, &url, &error);
        if (!view)
            throw UserError(QStringLiteral("無法建立網頁檢視「%1」：%2").arg(address, error));
        return view;
    }

private:
    void load() {
        QStringList tried;
        for (const QString& candidate : webViewModuleCandidates()) {
            // Absent files leave no entry in tried, so an empty list at the end means that no
            // candidate existed.
            if (!QFileInfo::exists(candidate)) continue;
            library_.setFileName(candidate);
            library_.setLoadHints(QLibrary::ExportExternalSymbolsHint);
            if (library_.load()) {
                make_ = reinterpret_cast<MakeViewFn>(library_.resolve("quorvane_make_web_view"));
                if (make_) return;
            }
            tried << library_.errorString();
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
    // "/home/a.html" becomes a file URL, while "//host/page" is left to fromUserInput, which also
    // completes a bare "example.com" to an http address.
    if (QDir::isAbsolutePath(address) && !address.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(address);
    return QUrl::fromUserInput(address);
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
        << dir + QStringLiteral("/../lib/quorvane/libquorvane_webview.so");
    return out;
}
