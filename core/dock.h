#pragma once
// Geometry of the main window: the collapsed tab, the expanded strip, the hover
// rules and the drag bar. Everything here is pure arithmetic on the window's bounds,
// the primary screen and the mouse coordinates, so the window only applies results.
#include <vector>

namespace qv {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }   // one past the last column
    int bottom() const { return top + height; }  // one past the last row
    bool intersects(const Rect& o) const {
        return left < o.right() && o.left < right() && top < o.bottom() && o.top < bottom();
    }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
};

namespace dock {
constexpr int kCollapsedWidth = 100;
constexpr int kCollapsedHeight = 50;
constexpr int kExpandedWidth = 275;
constexpr int kExpandedHeight = 435;
constexpr int kShift = kExpandedWidth - kCollapsedWidth;  // 175: keeps the right edge fixed
constexpr int kCornerTop = 25;                             // rows between the screen's top and the tab
constexpr int kMargin = 5;                                 // the band that closes the strip
constexpr int kRoundCorner = 30;                           // corner ellipse, 30 x 30
constexpr int kCollapsedOpacity = 175;                     // of 255
constexpr int kDimmedOpacity = 50;                         // while the new-note dialog is up
}  // namespace dock

// What the main window shows. alphaBlend true means collapsed and translucent;
// there is no other flag for the state.
struct DockState {
    Rect window{980, 240, 275, 425};
    int button1Left = 216;  // the "X" button
    int button1Top = 0;
    int button2Width = 220;  // the drag bar
    bool alphaBlend = true;
    int alphaBlendValue = dock::kCollapsedOpacity;
};

struct HoverFlags {
    bool mouseHeld = false;        // a button is down on the bare surface
    bool shownByReminder = false;  // a reminder put the strip in the middle of the screen
};

struct DragState {
    bool dragging = false;
    int dragX = 0;
    int dragY = 0;
};

// Both act without looking at the current state: a caller that applies one twice
// moves the window a further 175 pixels, as it asked.
void Collapse(DockState& s);
void Expand(DockState& s);

// The resting place: the tab's right edge on the primary screen's right edge, 25 rows down.
void PlaceInCorner(DockState& s, const Rect& primaryScreen);

// Centres the window's current size on the screen (a reminder shows the strip there).
void CentreOn(DockState& s, const Rect& screen);

enum class MoveResult {
    Nothing,        // no change
    Expanded,       // collapsed tab opened
    Collapsed,      // strip closed on its margin
    Bounced,        // opened and closed again in the same move: back as it was
    BackToCorner,   // left the reminder's place, collapsed in the corner
};

// A mouse move over the window's bare surface, x and y in window coordinates.
MoveResult FormMouseMove(DockState& s, HoverFlags& f, int x, int y, const Rect& primaryScreen);
inline void FormMouseDown(HoverFlags& f) { f.mouseHeld = true; }
inline void FormMouseUp(HoverFlags& f) { f.mouseHeld = false; }

// The drag bar; x and y are in the bar's own coordinates, which move with the window.
void Button2MouseDown(DragState& d, bool leftButton, int x, int y);
bool Button2MouseMove(DragState& d, DockState& s, int x, int y);  // true when the window moved
void Button2MouseUp(DragState& d, int x, int y);

// True when no part of the window lies on any of the screens (a monitor went away).
bool LiesOutside(const Rect& window, const std::vector<Rect>& screens);

}  // namespace qv
