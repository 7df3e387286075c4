#pragma once
// The desktop's font size. It reaches the program through Qt's platform theme (the
// desktop's own font settings; Xft.dpi and QT_FONT_DPI Qt makes a scale of its own, and
// the font stays 12 pixels in it); the program draws in its own 12-pixel
// face, sized for its fixed layout, so a larger desktop font grows the whole program
// instead, the strip and its dialogs alike, as a scale factor does: nothing is cut and
// the strip stays docked in its corner.
#include <QApplication>

#include <memory>

// The application object. Where the desktop's font is larger than the layout's, the
// first one, which read it, makes way for one at the scale that font needs (the scale
// the user gave, if any, times the font's); the programs started from ours still get
// the user's own. At the layout's font or a smaller one, the first one stays.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// The layout's font is 12 pixels high; a desktop font of `pixels` needs this factor.
double desktopFontFactor(double pixels);
