// Scroll positions, scroll messages, the wheel and size changes.
#include "TreeListTestSupport.h"

#include "Operations.h"

#include <vector>

using namespace tltest;

namespace {

class ScrollingTest : public TreeListFixture {
protected:
    // `rows` top-level items and a client area of `pageRows` rows.
    void MakeRows(int rows, int pageRows) {
        for (int k = 0; k < rows; ++k) Insert(0, L"row");
        SetClientRows(pageRows);
    }
    int Top() const { return S().TopRow; }
    int ScrollPos() const { return ::GetScrollPos(tree, SB_VERT); }
};

TEST_F(ScrollingTest, PageDownMovesAPageLessOneRow) {
    MakeRows(100, 10);
    Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(Top(), 9);
    EXPECT_EQ(ScrollPos(), 9);
    EXPECT_EQ(MaxTopRow(S()), 91);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500));
    EXPECT_EQ(Top(), 91);
    Check();
}

TEST_F(ScrollingTest, ScrollCodes) {
    const struct {
        const char* name;
        WPARAM code;
        int expected;
    } cases[] = {
        {"line up", SB_LINEUP, 49},
        {"line down", SB_LINEDOWN, 51},
        {"page up", SB_PAGEUP, 41},
        {"page down", SB_PAGEDOWN, 59},
        {"thumb", MAKEWPARAM(SB_THUMBTRACK, 20), 20},
        {"thumb beyond the end", MAKEWPARAM(SB_THUMBPOSITION, 95), 91},
        {"top is not handled", SB_TOP, 50},
        {"end scroll", SB_ENDSCROLL, 50},
    };
    for (const auto& t : cases) {
        Create();
        MakeRows(100, 10);
        Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50));
        ASSERT_EQ(Top(), 50);
        Send(WM_VSCROLL, t.code);
        EXPECT_EQ(Top(), t.expected) << t.name;
    }
}

TEST_F(ScrollingTest, ThumbPositionsBeyond16BitsComeFromTheScrollBar) {
    MakeRows(70000, 10);
    SCROLLINFO si = {sizeof(si), SIF_POS};
    si.nPos = 68000;
    ::SetScrollInfo(tree, SB_VERT, &si, FALSE);
    // The message carries only 16 bits; the position is read from the bar.
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 68000 & 0xFFFF));
    EXPECT_EQ(Top(), 68000);
}

TEST_F(ScrollingTest, TheWheelMovesTwoRowsPerNotch) {
    MakeRows(100, 10);
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120)), 1);
    EXPECT_EQ(Top(), 2);
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240)), 1);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -120)), 0);
    EXPECT_EQ(Top(), 0);
    S().Edit.Item = 1;
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120)), 0);
    S().Edit.Item = 0;
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScrollingTest, NoScrollKeepsTheWheelStill) {
    Create(TVS_NOSCROLL);
    MakeRows(100, 10);
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120)), 1);
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScrollingTest, TheTopRowNeverGoesBelowZero) {
    // 10 rows and 20 full rows: the largest position is 0, not -9.
    MakeRows(10, 20);
    EXPECT_EQ(MaxTopRow(S()), 0);
    Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(Top(), 0);
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(Next(0, TVGN_LASTVISIBLE))), 1);
    EXPECT_EQ(Top(), 0);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -1200));
    EXPECT_EQ(Top(), 0);
    Check();
}

TEST_F(ScrollingTest, DeletingRowsPullsTheTopRowBack) {
    MakeRows(30, 10);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 21));
    ASSERT_EQ(Top(), 21);
    for (int k = 0; k < 5; ++k) Send(TVM_DELETEITEM, 0, L(Next(0, TVGN_LASTVISIBLE)));
    EXPECT_EQ(Top(), 16);
    EXPECT_EQ(ScrollPos(), 16);
    Check();
}

TEST_F(ScrollingTest, CollapsingRowsPullsTheTopRowBack) {
    const uint32_t top = Insert(0, L"top");
    InsertChildren(top, 40);
    Expand(top);
    SetClientRows(10);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30));
    ASSERT_EQ(Top(), 30);
    Expand(top, TVE_COLLAPSE);
    EXPECT_EQ(Top(), 0);
    Check();
}

TEST_F(ScrollingTest, GrowingTheWindowLeavesOneEmptyRowBelowTheLast) {
    MakeRows(30, 10);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 21));
    ASSERT_EQ(Top(), 21);
    SetClientRows(15);
    EXPECT_EQ(Top(), 16);   // rows 16..29, then one empty row
    EXPECT_EQ(S().PageRows, 15);
    Check();
}

TEST_F(ScrollingTest, TheScrollBarFollowsTheRows) {
    MakeRows(50, 10);
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    ASSERT_TRUE(::GetScrollInfo(tree, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 50);
    EXPECT_EQ(si.nPage, 10u);
    Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ::GetScrollInfo(tree, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 0);
}

// The vertical scroll bar's pixels on the screen, down its middle.
std::vector<COLORREF> BarPixels(HWND window) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof(info);
    std::vector<COLORREF> pixels;
    if (!::GetScrollBarInfo(window, OBJID_VSCROLL, &info)) return pixels;
    const RECT& r = info.rcScrollBar;
    HDC screen = ::GetDC(nullptr);
    for (int y = r.top; y < r.bottom; ++y) pixels.push_back(::GetPixel(screen, (r.left + r.right) / 2, y));
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// Insertions set the range at once and leave the drawing of the bar to the
// next paint, which draws it as a full redraw of the window would.
TEST_F(ScrollingTest, TheScrollBarIsDrawnWithTheNextPaint) {
    ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    SetClientRows(10);
    ::UpdateWindow(parent->hwnd());
    const std::vector<COLORREF> empty = BarPixels(tree);
    ASSERT_FALSE(empty.empty());
    for (int round = 1; round <= 2; ++round) {
        for (int k = 0; k < 40; ++k) Insert(0, L"row");
        SCROLLINFO si = {sizeof(si), SIF_RANGE};
        ASSERT_TRUE(::GetScrollInfo(tree, SB_VERT, &si));
        EXPECT_EQ(si.nMax, 40 * round);
        ::UpdateWindow(tree);
        const std::vector<COLORREF> drawn = BarPixels(tree);
        EXPECT_NE(drawn, empty) << "round " << round;
        ::RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        EXPECT_EQ(drawn, BarPixels(tree)) << "round " << round;
    }
    Check();
}

TEST_F(ScrollingTest, ShowingTheWindowSetsTheScrollBarsAgain) {
    MakeRows(50, 10);
    SCROLLINFO si = {sizeof(si), SIF_RANGE};
    si.nMax = 3;
    ::SetScrollInfo(tree, SB_VERT, &si, FALSE);
    Send(WM_SHOWWINDOW, TRUE);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(tree, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 50);
    EXPECT_EQ(si.nPage, 10u);
}

TEST_F(ScrollingTest, HorizontalScrollingWithColumns) {
    FakeColumns({400, 400});
    S().HScrollMaxCache = -1;
    UpdateHScroll(S());
    const int clientWidth = S().ClientWidth;
    const int max = 800 - clientWidth / 2 - clientWidth / 2;
    Send(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(S().ScrollX, 16);
    Send(WM_HSCROLL, SB_PAGERIGHT);
    EXPECT_EQ(S().ScrollX, std::min(16 + clientWidth, max));
    Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5000));
    EXPECT_EQ(S().ScrollX, max);
    Send(WM_HSCROLL, SB_PAGELEFT);
    Send(WM_HSCROLL, SB_PAGELEFT);
    EXPECT_EQ(S().ScrollX, 0);
}

}  // namespace
