// The browser view of web notes. Built as a module of its own so that the browser
// libraries are mapped only when the first web note is shown.
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

namespace QtWebEngineCore {
// Sets up the GL context that the browser shares with the program. Qt runs it before
// the application object exists when the program links the browser; loaded late, we
// run it ourselves before the first view, so a start without web notes pays nothing.
void initialize();
}  // namespace QtWebEngineCore

extern "C" Q_DECL_EXPORT QWidget* quorvane_make_web_view(QWidget* parent, const QUrl* url, QString* error) {
    static const bool ready = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(ready);
    auto* view = new QWebEngineView(parent);
    if (!view) {
        if (error) *error = QStringLiteral("記憶體不足");
        return nullptr;
    }
    view->setObjectName(QStringLiteral("Browser"));
    // 500 high and the sheet's width; the part below the sheet is cut off.
    view->setGeometry(0, 0, parent ? parent->width() : 273, 500);
    view->setUrl(*url);
    view->show();
    return view;
}
