// Scroll positions, scroll messages, the wheel and size changes.
#include "TreeListTestSupport.h"

#include "Scrolling.h"

#include <algorithm>
#include <vector>

using namespace tltest;

namespace {

// Each test sets up more or fewer rows than fit, scrolls by message or changes the rows or the
// size, and compares the control's own position with the one in the window's scroll bar. The two
// are stored apart, so most cases check both.
class ScrollingTest : public TreeListFixture {
protected:
    // `rows` top-level items and a client area of `pageRows` rows.
    void MakeRows(int rows, int pageRows) {
        for (int k = 0; k < rows; ++k) Insert(0, L"row");
        SetClientRows(pageRows);
    }
    int Top() const { return S().TopRow; }
    int ScrollPos() const { return ::GetScrollPos(tree, SB_VERT); }
    // The largest position the bar's thumb can take.
    int BarEnd(int bar) const {
        // Windows stops the thumb one page short of the range's end: with a range of 0 to 50 and a
        // page of 10 the last position is 50 - 10 + 1 = 41.
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE};
        ::GetScrollInfo(tree, bar, &si);
        return si.nMax - static_cast<int>(si.nPage) + 1;
    }
    void ExpectEveryScrollCode(int top, int x, int rowThumb, int xThumb);
};

TEST_F(ScrollingTest, PageDownMovesAPageLessOneRow) {
    MakeRows(100, 10);
    Send(WM_VSCROLL, SB_PAGEDOWN);
    // A page of 10 moves by 9, so the row that was last becomes the first and the reader keeps one
    // row of context.
    EXPECT_EQ(Top(), 9);
    EXPECT_EQ(ScrollPos(), 9);
    // The end is 100 - 10 + 1 = 91, one more than a full last page needs, so one empty row may
    // show below the last. The thumb position 500 is cut to it.
    EXPECT_EQ(MaxTopRow(S()), 91);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500));
    EXPECT_EQ(Top(), 91);
    Check();
}

// Every scroll code of both bars, each sent from the same top row and
// horizontal offset, first while a cell is being edited (nothing moves), then
// for real: the top row, the offset and both bars' positions after it. A
// thumb code carries `rowThumb` or `xThumb` as a drag does: whole in the bar,
// only its low 16 bits in the message.
void ScrollingTest::ExpectEveryScrollCode(int top, int x, int rowThumb, int xThumb) {
    const int rows = static_cast<int>(S().RowCount);
    const int fullRows = S().FullPageRows;
    const int width = S().ClientWidth;
    // The width is halved twice in whole numbers, so an odd width counts as one less: 1200 pixels
    // of columns and a width of 301 give 1200 - 150 - 150 = 900, not 899.
    const int maxX = S().ColumnX[S().ColumnCount] - width / 2 - width / 2;
    // The line and page rows expect plain sums without a limit, so the caller must start far
    // enough from both ends. With 100 rows, a page of 10 and a start at 50, paging gives 41 and
    // 59. A thumb at 104 stops at 91, whereas SB_BOTTOM goes to 90, with no empty row.
    const struct {
        const char* name;
        UINT msg;
        WORD code;
        int thumb;
        int top, x;
    } cases[] = {
        {"line up", WM_VSCROLL, SB_LINEUP, 0, top - 1, x},
        {"line down", WM_VSCROLL, SB_LINEDOWN, 0, top + 1, x},
        {"page up", WM_VSCROLL, SB_PAGEUP, 0, top - (fullRows - 1), x},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, top + (fullRows - 1), x},
        {"thumb position", WM_VSCROLL, SB_THUMBPOSITION, rowThumb, rowThumb, x},
        {"thumb track", WM_VSCROLL, SB_THUMBTRACK, rowThumb, rowThumb, x},
        {"thumb beyond the end", WM_VSCROLL, SB_THUMBPOSITION, rows + 4, rows - fullRows + 1, x},
        {"top", WM_VSCROLL, SB_TOP, 0, 0, x},
        {"bottom: the last full page", WM_VSCROLL, SB_BOTTOM, 0, rows - fullRows, x},
        {"end scroll", WM_VSCROLL, SB_ENDSCROLL, 0, top, x},
        {"line left", WM_HSCROLL, SB_LINELEFT, 0, top, x - 16},
        {"line right", WM_HSCROLL, SB_LINERIGHT, 0, top, x + 16},
        {"page left", WM_HSCROLL, SB_PAGELEFT, 0, top, x - width},
        {"page right", WM_HSCROLL, SB_PAGERIGHT, 0, top, x + width},
        {"horizontal thumb position", WM_HSCROLL, SB_THUMBPOSITION, xThumb, top, xThumb},
        {"horizontal thumb track", WM_HSCROLL, SB_THUMBTRACK, xThumb, top, xThumb},
        {"left edge", WM_HSCROLL, SB_LEFT, 0, top, 0},
        {"right edge", WM_HSCROLL, SB_RIGHT, 0, top, maxX},
        {"horizontal end scroll", WM_HSCROLL, SB_ENDSCROLL, 0, top, x},
    };
    for (const auto& t : cases) {
        for (const bool editing : {true, false}) {
            SCOPED_TRACE(testing::Message() << t.name << (editing ? ", while editing" : ""));
            // The case before has moved the rows or the offset, so both are put back directly,
            // without messages. The asserts make sure that the start was really reached.
            ScrollRowsTo(S(), top);
            ScrollXTo(S(), x);
            ASSERT_EQ(Top(), top);
            ASSERT_EQ(S().ScrollX, x);
            const int bar = t.msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
            ::SetScrollPos(tree, SB_VERT, top, FALSE);
            ::SetScrollPos(tree, SB_HORZ, x, FALSE);
            // Only thumb codes read the bar's position, so the others keep the bar at the start
            // values set above.
            if (t.code == SB_THUMBPOSITION || t.code == SB_THUMBTRACK) ::SetScrollPos(tree, bar, t.thumb, FALSE);
            // A nonzero item number is enough to make the control act as if a cell were being
            // edited; no editor is opened. It is cleared right after the message so that the next
            // pass can scroll.
            S().Edit.Item = editing ? 1 : 0;
            Send(t.msg, MAKEWPARAM(t.code, t.thumb & 0xFFFF));
            S().Edit.Item = 0;
            EXPECT_EQ(Top(), editing ? top : t.top);
            EXPECT_EQ(S().ScrollX, editing ? x : t.x);
            // For the thumb codes the test itself has moved the bar, so the bars are compared only
            // after a real scroll.
            if (editing) continue;
            EXPECT_EQ(ScrollPos(), t.top);
            // The bar's thumb stops at the end of its own range.
            EXPECT_EQ(::GetScrollPos(tree, SB_HORZ), std::min(t.x, BarEnd(SB_HORZ)));
        }
    }
    Check();
}

TEST_F(ScrollingTest, EveryScrollCode) {
    MakeRows(100, 10);
    FakeColumns({400, 400, 400});
    UpdateHScroll(S());
    // The columns are 1200 pixels wide, so from offset 400 a page either way stays within the
    // limits as long as the client area is at most 400 pixels wide.
    ExpectEveryScrollCode(50, 400, 20, 100);
}

// Rows and a width beyond the 16 bits of the message's thumb position.
TEST_F(ScrollingTest, EveryScrollCodeBeyond16Bits) {
    MakeRows(70000, 10);
    FakeColumns({30000, 30000, 30000});
    UpdateHScroll(S());
    // Both thumb values need more than 16 bits: the messages carry 68000 as 2464 and 70000 as
    // 4464, so a position taken from the message alone would land far too low.
    ExpectEveryScrollCode(50000, 40000, 68000, 70000);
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
    // The wheel distance is in the high word, 120 to a notch, and a negative one moves down the
    // rows.
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120)), 1);
    EXPECT_EQ(Top(), 2);
    // Two notches up would be four rows, but only two are left above, so the top row stops at 0.
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240)), 1);
    EXPECT_EQ(Top(), 0);
    // A result of 0 means the wheel was not used: with Shift held, and below while editing,
    // nothing moves.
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
    // Unlike the Shift and editing cases, the message still counts as handled, though no row
    // moves.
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
    // Ten notches ask for 20 rows down, and the limit of 0 still holds.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -1200));
    EXPECT_EQ(Top(), 0);
    Check();
}

TEST_F(ScrollingTest, DeletingRowsPullsTheTopRowBack) {
    MakeRows(30, 10);
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 21));
    ASSERT_EQ(Top(), 21);
    for (int k = 0; k < 5; ++k) Send(TVM_DELETEITEM, 0, L(Next(0, TVGN_LASTVISIBLE)));
    // Row 21 was the end for 30 rows. With 25 left the end is 25 - 10 + 1 = 16, and the bar has to
    // follow.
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
    // The 41 rows shrink to one, which fits on the page, so the only position left is 0.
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
    // The range ends at the row count, not at the last row's index 49. That extra step lets the
    // thumb reach row 41, the same end MaxTopRow allows.
    EXPECT_EQ(si.nMax, 50);
    EXPECT_EQ(si.nPage, 10u);
    // Deleting TVI_ROOT removes every item, so the range shrinks to nothing.
    Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ::GetScrollInfo(tree, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 0);
}

// The vertical scroll bar's pixels on the screen, down its middle.
std::vector<COLORREF> BarPixels(HWND window) {
    // The colours are read from the screen itself, so the bar has to be showing there. The result
    // is empty if the bar's rectangle can't be had.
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
    // Two empty lists would compare equal, so the test must know here that pixels were read.
    ASSERT_FALSE(empty.empty());
    // The first round goes from no rows to 40, the second grows a range that is already there to
    // 80.
    for (int round = 1; round <= 2; ++round) {
        for (int k = 0; k < 40; ++k) Insert(0, L"row");
        SCROLLINFO si = {sizeof(si), SIF_RANGE};
        ASSERT_TRUE(::GetScrollInfo(tree, SB_VERT, &si));
        // The new range can be read back before anything is painted.
        EXPECT_EQ(si.nMax, 40 * round);
        ::UpdateWindow(tree);
        // The pixels are taken before the forced redraw below, which would otherwise hide a bar
        // left undrawn by the ordinary paint.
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
    // A wrong range is written straight to the window, behind the control's back, so only a fresh
    // update on WM_SHOWWINDOW can bring back 50.
    si.nMax = 3;
    ::SetScrollInfo(tree, SB_VERT, &si, FALSE);
    Send(WM_SHOWWINDOW, TRUE);
    // The mask held only the range for the write; it must be widened to read the page as well.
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
    // In a wide window a page from 16 can pass the end, hence the smaller of the two.
    EXPECT_EQ(S().ScrollX, std::min(16 + clientWidth, max));
    Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5000));
    EXPECT_EQ(S().ScrollX, max);
    // Two pages are sent because one may not be enough: with a width of 300 the end is 500, and
    // the offset goes to 200 and then stops at 0.
    Send(WM_HSCROLL, SB_PAGELEFT);
    Send(WM_HSCROLL, SB_PAGELEFT);
    EXPECT_EQ(S().ScrollX, 0);
}

}  // namespace
