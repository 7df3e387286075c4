#include "app/DesktopFont.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {
constexpr double kLayoutFontPixels = 12.0;  // the program's own face (Startup's uiFont)
}

double desktopFontFactor(double pixels) { return std::max(1.0, pixels / kLayoutFontPixels); }

GrowWithDesktopFont::GrowWithDesktopFont(int argc, char** argv) {
    userSet_ = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    userScale_ = qgetenv("QT_SCALE_FACTOR");
    double pixels = kLayoutFontPixels;
    {
        // Qt takes its own options out of the list it is given: the real application
        // object gets them all the same from a copy.
        int n = argc;
        std::vector<char*> args(argv, argv + argc);
        args.push_back(nullptr);
        QGuiApplication probe(n, args.data());
        const QFont f = QGuiApplication::font();
        const QScreen* s = QGuiApplication::primaryScreen();
        if (f.pixelSize() > 0)
            pixels = f.pixelSize();
        else if (f.pointSizeF() > 0 && s)
            pixels = f.pointSizeF() * s->logicalDotsPerInchY() / 72.0;
    }
    factor_ = desktopFontFactor(pixels);
    if (factor_ <= 1.0) return;
    bool ok = false;
    double scale = userScale_.toDouble(&ok);
    if (!ok || scale <= 0) scale = 1.0;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale * factor_, 'g', 6));
}

void GrowWithDesktopFont::applicationMade() {
    if (factor_ <= 1.0) return;
    if (userSet_)
        qputenv("QT_SCALE_FACTOR", userScale_);
    else
        qunsetenv("QT_SCALE_FACTOR");
}
