// The browser view of web notes. Built as a module of its own so that the browser
// libraries are mapped only when the first web note is shown.
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* quorvane_make_web_view(QWidget* parent, const QUrl* url, QString* error) {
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
