#pragma once
// Web notes show in a browser view that lives in a module of its own, loaded the first
// time a view is made: a start without web notes maps no browser library at all.
#include <QString>
#include <QUrl>

class QWidget;

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // A view on the sheet, told once to show the address. Throws UserError when no view can be made.
    virtual QWidget* create(QWidget* sheet, const QString& address) = 0;
};

// Loads the browser module on first use.
WebViewFactory& defaultWebViewFactory();


// An absolute local path becomes a file URL; anything else is read the way a
// browser's address bar reads it.
QUrl webNoteUrl(const QString& address);
// Why a web note's address cannot be shown (no address, not an address, a local page
// that is not there or cannot be read), in Chinese; empty when it can.
QString webNoteProblem(const QString& address);

// Where the module is looked for: the program's own folders only (beside it, and the
// installed library folder ../lib/quorvane), after a module named by
// useWebViewModule().
QStringList webViewModuleCandidates();

// Why the module at file could not be used, in Chinese, from the loader's own (English)
// text; an empty loaderText: it loaded but holds no browser view.
QString webViewLoadError(const QString& file, const QString& loaderText);
// Programs that run from the build tree (the tests) name the module they built; the
// program itself never calls this.
void useWebViewModule(const QString& path);
