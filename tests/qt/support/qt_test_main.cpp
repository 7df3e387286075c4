// Runs GoogleTest inside a QApplication. The real-window tests (QUORVANE_X11_TESTS=1)
// take the display from QUORVANE_TEST_DISPLAY, the private Xvfb that the test command
// starts; the rest run on the offscreen platform.
#include "app/Startup.h"
#include "platform/WebView.h"
#include "support/X11Display.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cstdlib>

bool haveTestDisplay() {
    return !qgetenv("QUORVANE_X11_TESTS").isEmpty() && !qgetenv("QUORVANE_TEST_DISPLAY").isEmpty();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery: no display needed
    if (!qgetenv("QUORVANE_X11_TESTS").isEmpty()) {
        if (haveTestDisplay()) {
            qputenv("DISPLAY", qgetenv("QUORVANE_TEST_DISPLAY"));
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");  // the tests skip themselves
        }
    }
    prepareEnvironment();
    QApplication app(argc, argv);
    useWebViewModule(QStringLiteral(QUORVANE_BUILD_DIR "/libquorvane_webview.so"));  // the one just built
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setPixelSize(12);
    QApplication::setFont(f);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
