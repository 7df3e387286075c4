// The browser view of web notes. Built as a module of its own so that the browser
// libraries are mapped only when the first web note is shown.
#include <QString>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace QtWebEngineCore {
// Sets up the GL context that the browser shares with the program. Qt runs it before
// the application object exists when the program links the browser; loaded late, we
// run it ourselves before the first view, so a start without web notes pays nothing.
// The supported ways (Qt::AA_ShareOpenGLContexts, QtWebEngineQuick::initialize) must
// come before the application object, and would map the GL libraries at every start.
void initialize();
}  // namespace QtWebEngineCore

namespace {

// Pages without a language tag in Traditional Chinese: the language the page is asked
// for, the default faces (so that ，。 sit in the middle, as in Taiwan, and Latin text
// is not serif), and UTF-8 for pages that do not say their encoding.
void speakTraditionalChinese(QWebEngineProfile* profile) {
    profile->setHttpAcceptLanguage(QStringLiteral("zh-TW,zh;q=0.9,en;q=0.8"));
    QWebEngineSettings* s = profile->settings();
    s->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Noto Sans CJK TC"));
    s->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Noto Sans CJK TC"));
    s->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Noto Serif CJK TC"));
    s->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Noto Sans Mono CJK TC"));
    s->setDefaultTextEncoding(QStringLiteral("UTF-8"));
}

void startBrowser() {
    QtWebEngineCore::initialize();
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();  // the browser starts here
    speakTraditionalChinese(profile);
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* quorvane_make_web_view(QWidget* parent, const QUrl* url) {
    static const bool ready = [] {
        startBrowser();
        return true;
    }();
    Q_UNUSED(ready);
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("Browser"));
    // 500 high and the sheet's width; the part below the sheet is cut off.
    view->setGeometry(0, 0, parent ? parent->width() : 273, 500);
    view->setUrl(*url);
    view->show();
    return view;
}
