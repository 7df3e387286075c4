// The docking geometry and the hover and drag rules, as arithmetic on the window's bounds.
#include "core/dock.h"

namespace qv {

// From the expanded size, left 800 and width 275 become 975 and 100, so the right edge stays at
// 1075. The top is kept, so the height shrinks from below.
void Collapse(DockState& s) {
    s.window.left += dock::kShift;
    s.window.width = dock::kCollapsedWidth;
    s.window.height = dock::kCollapsedHeight;
    s.button1Left = 87;
    s.button2Width = 87;
    s.alphaBlend = true;
}

void Expand(DockState& s) {
    s.window.height = dock::kExpandedHeight;
    s.window.width = dock::kExpandedWidth;
    s.window.left -= dock::kShift;
    // Needs the width set above: 275 - 17 = 258.
    s.button1Left = s.window.width - 17;
    s.button2Width = 258;
    s.alphaBlend = false;
}

// Reckons with the collapsed width, not the current one, so Collapse comes first. On a screen 1920
// wide starting at 0, left becomes 1820.
void PlaceInCorner(DockState& s, const Rect& primaryScreen) {
    s.button1Top = 0;
    s.window.left = primaryScreen.right() - dock::kCollapsedWidth;
    s.window.top = primaryScreen.top + dock::kCornerTop;
}

void CentreOn(DockState& s, const Rect& screen) {
    s.window.left = screen.left + (screen.width - s.window.width) / 2;
    s.window.top = screen.top + (screen.height - s.window.height) / 2;
}

MoveResult FormMouseMove(DockState& s, HoverFlags& f, int x, int y, const Rect& primaryScreen) {
    // Checked before mouseHeld, so the first move after a reminder returns the window to the
    // corner even with a button down.
    if (f.shownByReminder) {
        Collapse(s);
        PlaceInCorner(s, primaryScreen);
        f.shownByReminder = false;
        return MoveResult::BackToCorner;
    }
    if (f.mouseHeld) return MoveResult::Nothing;
    bool expanded = false;
    if (s.alphaBlend) {
        Expand(s);
        expanded = true;
    }
    // Inside is 5..270 by 5..430; right after opening, x and y still are the tab's
    // coordinates, so a move near the tab's left or top edge closes it again at once.
    const bool inMargin = x > dock::kExpandedWidth - dock::kMargin || x < dock::kMargin ||
                          y > dock::kExpandedHeight - dock::kMargin || y < dock::kMargin;
    if (inMargin) {
        // The window is expanded whenever this is reached, opened earlier or just above, so the
        // shift is not applied twice.
        Collapse(s);
        return expanded ? MoveResult::Bounced : MoveResult::Collapsed;
    }
    return expanded ? MoveResult::Expanded : MoveResult::Nothing;
}

void Button2MouseDown(DragState& d, bool leftButton, int x, int y) {
    if (!leftButton) return;
    d.dragging = true;
    d.dragX = x;
    d.dragY = y;
}

// The grab point stays fixed because the bar moves along: grabbed at 40, a move to 47 shifts the
// window by 7, and the pointer then reads 40 again.
bool Button2MouseMove(DragState& d, DockState& s, int x, int y) {
    if (!d.dragging) return false;
    s.window.left += x - d.dragX;
    s.window.top += y - d.dragY;
    return x != d.dragX || y != d.dragY;
}

void Button2MouseUp(DragState& d, int x, int y) {
    d.dragging = false;
    d.dragX = x;
    d.dragY = y;
}

// An empty screen list gives true, and so does a window that merely touches a screen's edge.
bool LiesOutside(const Rect& window, const std::vector<Rect>& screens) {
    for (const Rect& screen : screens)
        if (window.intersects(screen)) return false;
    return true;
}

}  // namespace qv
