// Tests of the docking geometry and the hover and drag rules.
#include "core/dock.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Drives the docking functions with plain structs, so no window is needed. DockState holds the
// window's rectangle and look, while HoverFlags and DragState carry what earlier mouse events left
// behind, so the order of down, move and up calls decides each result. A rectangle is left, top,
// width, height; the collapsed tab is 100 by 50 and the open strip 275 by 435. Mouse positions
// count from the window's or the bar's own corner, not the screen's.
const Rect kScreen{0, 0, 1280, 1024};

// Collapse gives the tab its size, then the corner follows from it: left is 1280 - 100 = 1180, top
// is 25.
DockState cornerTab() {
    DockState s;
    Collapse(s);
    PlaceInCorner(s, kScreen);
    return s;
}

DockState openStrip() {
    DockState s = cornerTab();
    Expand(s);
    return s;
}

TEST(DockGeometry, StartsAsTranslucentTabAtRightEdge) {
    DockState s = cornerTab();
    EXPECT_EQ(s.window, (Rect{1180, 25, 100, 50}));
    EXPECT_TRUE(s.alphaBlend);
    EXPECT_EQ(s.button1Left, 87);
    EXPECT_EQ(s.button2Width, 87);
    EXPECT_EQ(s.button1Top, 0);
}

TEST(DockGeometry, ExpandAndCollapseKeepTheRightEdge) {
    DockState s = cornerTab();
    Expand(s);
    // Opening grows the window 175 to the left, 1180 - 175 = 1005, so the right edge stays at
    // 1280.
    EXPECT_EQ(s.window, (Rect{1005, 25, 275, 435}));
    EXPECT_EQ(s.window.right(), kScreen.right());
    EXPECT_FALSE(s.alphaBlend);
    EXPECT_EQ(s.button1Left, 258);
    EXPECT_EQ(s.button2Width, 258);
    Collapse(s);
    EXPECT_EQ(s.window, (Rect{1180, 25, 100, 50}));
}

TEST(DockGeometry, CornerFollowsPrimaryScreenOffset) {
    // A primary screen to the right of another one: the tab rests on its own edge.
    DockState s;
    Collapse(s);
    PlaceInCorner(s, Rect{1920, 100, 1280, 800});
    EXPECT_EQ(s.window.left, 1920 + 1280 - 100);
    EXPECT_EQ(s.window.top, 125);
}

// One move from a known state; endsCollapsed stands for translucency, width and height together.
struct MoveCase {
    const char* what;
    bool startExpanded;
    int x, y;
    MoveResult result;
    bool endsCollapsed;
};

class HoverRules : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HoverRules, MoveOverBareSurface) {
    const MoveCase& c = GetParam();
    DockState s = c.startExpanded ? openStrip() : cornerTab();
    // Taken before the move, which may resize the window; the edge must hold whether it opens,
    // closes or stays.
    const int rightEdge = s.window.right();
    HoverFlags f;
    EXPECT_EQ(FormMouseMove(s, f, c.x, c.y, kScreen), c.result) << c.what;
    EXPECT_EQ(s.alphaBlend, c.endsCollapsed) << c.what;
    EXPECT_EQ(s.window.right(), rightEdge) << c.what;
    EXPECT_EQ(s.window.width, c.endsCollapsed ? 100 : 275) << c.what;
    EXPECT_EQ(s.window.height, c.endsCollapsed ? 50 : 435) << c.what;
}

// The bands at the left and top are 5 wide: 4 is in the band, 5 is inside. On the strip, x = 270
// and y = 430 are still inside, while x = 272 and y = 431 collapse it. The tab opens even at its
// last column, 99. Test names come from the index, since gtest allows no spaces or commas in them.
INSTANTIATE_TEST_SUITE_P(
    Table, HoverRules,
    ::testing::Values(
        MoveCase{"tab, left edge band", false, 4, 20, MoveResult::Bounced, true},
        MoveCase{"tab, first column inside", false, 5, 20, MoveResult::Expanded, false},
        MoveCase{"tab, far corner", false, 99, 45, MoveResult::Expanded, false},
        MoveCase{"tab, top band", false, 50, 4, MoveResult::Bounced, true},
        MoveCase{"strip, last inside point", true, 270, 430, MoveResult::Nothing, false},
        MoveCase{"strip, left inside", true, 5, 20, MoveResult::Nothing, false},
        MoveCase{"strip, right band", true, 272, 20, MoveResult::Collapsed, true},
        MoveCase{"strip, column beside the tabs", true, 273, 100, MoveResult::Collapsed, true},
        MoveCase{"strip, bottom band", true, 100, 431, MoveResult::Collapsed, true},
        MoveCase{"strip, left band", true, 4, 30, MoveResult::Collapsed, true},
        MoveCase{"strip, top band", true, 100, 4, MoveResult::Collapsed, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HoverRules, HeldButtonSuspendsUntilReleased) {
    DockState s = cornerTab();
    HoverFlags f;
    FormMouseDown(f);
    // The same point opens the tab once the button is up, so only the held flag stops it here.
    EXPECT_EQ(FormMouseMove(s, f, 50, 30, kScreen), MoveResult::Nothing);
    EXPECT_TRUE(s.alphaBlend);
    FormMouseUp(f);
    EXPECT_EQ(FormMouseMove(s, f, 50, 30, kScreen), MoveResult::Expanded);
}

TEST(HoverRules, AfterReminderAnyMoveGoesBackToCorner) {
    // The strip was centred by a reminder; a move anywhere, even with a button held,
    // puts the tab back into the corner.
    for (bool held : {false, true}) {
        DockState s = cornerTab();
        Expand(s);
        CentreOn(s, kScreen);
        HoverFlags f;
        f.shownByReminder = true;
        f.mouseHeld = held;
        // The point (100, 425) lies inside the strip and would otherwise give Nothing; the
        // reminder flag is looked at before the bands and the held button. It is cleared on the
        // way, so later moves follow the usual rules.
        EXPECT_EQ(FormMouseMove(s, f, 100, 425, kScreen), MoveResult::BackToCorner);
        EXPECT_EQ(s.window, (Rect{1180, 25, 100, 50}));
        EXPECT_TRUE(s.alphaBlend);
        EXPECT_FALSE(f.shownByReminder);
    }
}

TEST(HoverRules, CentredStripSitsInTheMiddle) {
    DockState s = openStrip();
    CentreOn(s, kScreen);
    // Integer division drops the halves: left 502, top 294.
    EXPECT_EQ(s.window, (Rect{(1280 - 275) / 2, (1024 - 435) / 2, 275, 435}));
}

TEST(DragBar, LeftButtonDragsAndAnyButtonEnds) {
    DockState s = cornerTab();
    DragState d;
    // A press of another button starts no drag, so the following move is refused and the window
    // stays.
    Button2MouseDown(d, /*left=*/false, 10, 5);
    EXPECT_FALSE(Button2MouseMove(d, s, 40, 25));
    EXPECT_EQ(s.window.left, 1180);

    Button2MouseDown(d, true, 10, 5);
    // The window shifts by the distance from the pressed point: 4 - 10 = -6 and 9 - 5 = 4, so
    // 1180, 25 becomes 1174, 29.
    EXPECT_TRUE(Button2MouseMove(d, s, 4, 9));  // 6 left, 4 down
    EXPECT_EQ(s.window.left, 1174);
    EXPECT_EQ(s.window.top, 29);
    Button2MouseUp(d, 4, 9);
    EXPECT_FALSE(Button2MouseMove(d, s, 0, 0));
    EXPECT_EQ(s.window.left, 1174);
}

TEST(DragBar, DraggedTabOpensLeftOfItsNewPlace) {
    DockState s = cornerTab();
    DragState d;
    Button2MouseDown(d, true, 10, 5);
    Button2MouseMove(d, s, -290, 5);  // 300 to the left
    Button2MouseUp(d, -290, 5);
    HoverFlags f;
    ASSERT_EQ(FormMouseMove(s, f, 50, 30, kScreen), MoveResult::Expanded);
    // The dragged tab spans 880 to 980, and opening keeps that right edge, not the screen's: 980 -
    // 275 = 705. Collapsing from the right band brings it back to 880.
    EXPECT_EQ(s.window.left, 880 - 175);
    EXPECT_EQ(s.window.right(), 980);
    FormMouseMove(s, f, 272, 30, kScreen);
    EXPECT_EQ(s.window.left, 880);
}

TEST(Screens, WindowOutsideEveryScreenIsDetected) {
    std::vector<Rect> screens{{0, 0, 1920, 1080}};
    EXPECT_FALSE(LiesOutside(Rect{1820, 25, 100, 50}, screens));
    // The screen's columns end at 1919, so a window starting at 1920 only touches it and counts as
    // outside. The second screen then covers 1920 to 3199, which takes it in but not the one at
    // 3300.
    EXPECT_TRUE(LiesOutside(Rect{1920, 25, 100, 50}, screens));   // beyond the right edge
    screens.push_back({1920, 0, 1280, 1024});
    EXPECT_FALSE(LiesOutside(Rect{1920, 25, 100, 50}, screens));
    EXPECT_TRUE(LiesOutside(Rect{3300, 25, 100, 50}, screens));
}

}  // namespace
}  // namespace qv
