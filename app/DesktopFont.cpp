#include "app/DesktopFont.h"

#include <QFont>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

constexpr double kLayoutFontPixels = 12.0;  // the program's own face (Startup's uiFont)

double desktopFontPixels() {
    const QFont f = QGuiApplication::font();
    const QScreen* s = QGuiApplication::primaryScreen();
    if (f.pixelSize() > 0) return f.pixelSize();
    if (f.pointSizeF() > 0 && s) return f.pointSizeF() * s->logicalDotsPerInchY() / 72.0;
    return kLayoutFontPixels;
}

}  // namespace

double desktopFontFactor(double pixels) { return std::max(1.0, pixels / kLayoutFontPixels); }

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    // Qt takes its own options out of the list it is given, so the first object gets a
    // copy (kept for as long as it lives) and a second one the list itself, whole.
    static int copyCount = argc;
    static std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    auto app = std::make_unique<QApplication>(copyCount, copy.data());
    const double factor = desktopFontFactor(desktopFontPixels());
    if (factor <= 1.0) return app;

    app.reset();
    const bool userSet = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    const QByteArray userScale = qgetenv("QT_SCALE_FACTOR");
    bool ok = false;
    double scale = userScale.toDouble(&ok);
    if (!ok || scale <= 0) scale = 1.0;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale * factor, 'g', 6));
    app = std::make_unique<QApplication>(argc, argv);
    if (userSet)
        qputenv("QT_SCALE_FACTOR", userScale);
    else
        qunsetenv("QT_SCALE_FACTOR");
    return app;
}
