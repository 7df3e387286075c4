#pragma once
// The desktop's font size. It reaches the program through Qt's platform theme (the
// desktop's own settings, Xft.dpi, QT_FONT_DPI); the program draws in its own 12-pixel
// face, sized for its fixed layout, so a larger desktop font grows the whole program
// instead, the strip and its dialogs alike, as a scale factor does: nothing is cut and
// the strip stays docked in its corner.
#include <QByteArray>

class GrowWithDesktopFont {
public:
    // Reads the desktop's font (a short-lived application object, before the real one)
    // and, where it is larger than the layout's, asks Qt for the scale it needs. Call
    // just before the application object is made.
    GrowWithDesktopFont(int argc, char** argv);
    // The application object is made: the programs started from ours get the scale the
    // user gave, not ours.
    void applicationMade();

    double factor() const { return factor_; }  // 1 at the layout's font or smaller

private:
    double factor_ = 1.0;
    bool userSet_ = false;
    QByteArray userScale_;
};

// The layout's font is 12 pixels high; a desktop font of `pixels` needs this factor.
double desktopFontFactor(double pixels);
