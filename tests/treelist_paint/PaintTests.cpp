// The paint pass: the tree column's geometry, row colours, grid lines,
// images, the empty area, TreeWidth, the cost of a page, the two ways of
// WM_PAINT, and a parent that deletes rows while they are painted.
#include "PaintTestSupport.h"
#include "SharedVisuals.h"

#include <cwchar>
#include <string>
#include <vector>

using namespace painttest;
using tltest::H;
using tltest::L;

namespace {

class PaintPass : public PaintFixture {
protected:
    void ClassicColors() const {
        SetColor(TLCS_BACKGROUND, kBg);
        SetColor(TLCS_BUTTON_EDGE, kEdge);
        SetColor(TLCS_BUTTON_FACE, kFace);
        SetColor(TLCS_SIGN, kSign);
        SetColor(TLCS_GRID, kGrid);
    }
};

COLORREF Pen() { return ::GetSysColor(COLOR_BTNSHADOW); }

TEST_F(PaintPass, TreeColumnButtonsLinesAndContentStart) {
    ClassicColors();
    const uint32_t a = Insert(0, L"A");
    const uint32_t a1 = Insert(a, L"A1");
    const uint32_t b = Insert(0, L"B");
    Insert(b, L"B1");
    ASSERT_TRUE(Expand(a));
    ASSERT_EQ(Rows(), (std::vector<uint32_t>{a, a1, b}));
    for (uint32_t n : {a, a1, b}) SetOwnBkColor(n, 0, kOwn);
    const auto c = Paint();
    const int h = S().ItemHeight;
    ASSERT_GE(h, 14);
    const int cy = h / 2;
    const int y0 = RowTop(0), y1 = RowTop(1), y2 = RowTop(2);

    // Content starts: a top-level item at 20, its child at 39 (ancestor
    // cell 1..19, own cell 20..38); x = 0 is filled with the lines.
    EXPECT_EQ(c->At(0, y0 + 1), kBg);
    EXPECT_EQ(c->At(19, y0 + 1), kBg);
    EXPECT_EQ(c->At(20, y0 + 1), kOwn);
    EXPECT_EQ(c->At(38, y1 + 1), kBg);
    EXPECT_EQ(c->At(39, y1 + 1), kOwn);

    // The expanded item's button: a 9 x 9 frame centred on x = 8, a minus.
    for (int d = -4; d <= 4; ++d) {
        EXPECT_EQ(c->At(8 + d, y0 + cy - 4), kEdge) << d;
        EXPECT_EQ(c->At(8 + d, y0 + cy + 4), kEdge) << d;
        EXPECT_EQ(c->At(4, y0 + cy + d), kEdge) << d;
        EXPECT_EQ(c->At(12, y0 + cy + d), kEdge) << d;
    }
    EXPECT_EQ(c->At(3, y0 + cy), kBg);
    EXPECT_EQ(c->At(5, y0 + cy), kFace);
    for (int x = 6; x <= 10; ++x) EXPECT_EQ(c->At(x, y0 + cy), kSign) << x;
    EXPECT_EQ(c->At(11, y0 + cy), kFace);
    EXPECT_EQ(c->At(8, y0 + cy - 2), kFace);
    EXPECT_EQ(c->At(8, y0 + cy + 2), kFace);
    // The collapsed one shows a plus.
    EXPECT_EQ(c->At(8, y2 + cy - 2), kSign);
    EXPECT_EQ(c->At(8, y2 + cy + 2), kSign);
    EXPECT_EQ(c->At(8, y2 + cy - 3), kFace);

    // Below the buttons: the connector of an item with a following
    // sibling goes on to the row bottom, the last sibling's stops at the middle.
    EXPECT_GT(c->InkCount(8, 9, y0 + cy + 5, y0 + h, kBg), 0);
    EXPECT_EQ(c->InkCount(8, 9, y2 + cy + 5, y2 + h, kBg), 0);

    // Dotted lines leave every other pixel untouched: the ancestor line
    // through the child's row sets the odd rows only.
    for (int y = y1; y < y1 + h; ++y) EXPECT_EQ(c->At(8, y), (y & 1) ? Pen() : kBg) << y;
    // The child is a last sibling: its connector ends at the middle.
    for (int y = y1; y < y1 + h; ++y) {
        EXPECT_EQ(c->At(27, y), (y <= y1 + cy && (y & 1)) ? Pen() : kBg) << y;
    }
    // Its horizontal connector runs from beside the vertical one to the content start.
    const int start = 28 + ((y1 + cy) & 1);
    for (int x = 28; x < 39; ++x) {
        EXPECT_EQ(c->At(x, y1 + cy), (x >= start && (x - start) % 2 == 0) ? Pen() : kBg) << x;
    }

    // WM_PRINTCLIENT paints the same picture.
    EXPECT_TRUE(*Paint(WM_PRINTCLIENT) == *c);
    Check();
}

struct StyleCase {
    DWORD style;
    int rootStart, childStart;
    bool rootButton;
};

TEST_F(PaintPass, ContentStartFollowsTheTreeStyles) {
    const StyleCase cases[] = {
        {TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 20, 39, true},
        {TVS_HASBUTTONS | TVS_HASLINES, 0, 20, false},   // no indentation at the top
        {TVS_HASBUTTONS | TVS_LINESATROOT, 19, 38, true},
        {TVS_HASLINES | TVS_LINESATROOT, 20, 39, false},  // lines but no buttons
        {0, 0, 19, false},
    };
    for (const StyleCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "style " << std::hex << k.style);
        Create(k.style);
        ClassicColors();
        const uint32_t a = Insert(0, L"A");
        const uint32_t a1 = Insert(a, L"A1");
        ASSERT_TRUE(Expand(a));
        for (uint32_t n : {a, a1}) SetOwnBkColor(n, 0, kOwn);
        const auto c = Paint();
        EXPECT_EQ(c->FirstOf(kOwn, 0, 100, RowTop(0) + 1), k.rootStart);
        EXPECT_EQ(c->FirstOf(kOwn, 0, 100, RowTop(1) + 1), k.childStart);
        EXPECT_EQ(c->FirstOf(kEdge, 0, 100, RowTop(0) + S().ItemHeight / 2) >= 0, k.rootButton);
    }
}

TEST_F(PaintPass, AlternateRowsCountFromTheTopOfTheList) {
    SetExStyle(TLX_ALTROWS);
    SetColor(TLCS_ROW_ODD, kOdd);
    SetColor(TLCS_ROW_EVEN, kEven);
    InsertChildren(0, 10);
    SetClientRows(3);
    const int x = S().ClientWidth - 2;
    auto c = Paint();
    EXPECT_EQ(c->At(x, RowTop(0) + 1), kEven);
    EXPECT_EQ(c->At(x, RowTop(1) + 1), kOdd);
    Send(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(S().TopRow, 1);
    c = Paint();
    EXPECT_EQ(c->At(x, RowTop(0) + 1), kOdd);
    EXPECT_EQ(c->At(x, RowTop(1) + 1), kEven);
}

TEST_F(PaintPass, GridLinesLeaveTheIndentationFree) {
    ClassicColors();
    SetExStyle(TLX_GRID);
    const uint32_t a = Insert(0, L"A");
    Insert(a, L"A1");
    Insert(a, L"A2");
    Insert(0, L"B");
    ASSERT_TRUE(Expand(a));
    const auto c = Paint();
    const int h = S().ItemHeight;
    const int w = S().ClientWidth;
    const auto bottom = [&](int row) { return RowTop(row) + h - 1; };
    // The vertical line at the content start, over the whole row height.
    for (int y = RowTop(0); y <= bottom(0); ++y) EXPECT_EQ(c->At(20, y), kGrid) << y;
    EXPECT_EQ(c->At(21, RowTop(0) + 1), kBg);
    // The horizontal line in the bottom pixel row, from the content start on.
    EXPECT_EQ(c->At(21, bottom(0)), kGrid);
    EXPECT_EQ(c->At(w - 2, bottom(0)), kGrid);
    EXPECT_NE(c->At(5, bottom(0)), kGrid);
    // A row followed by one of the same depth keeps its indentation free;
    // one followed by a shallower row has its line carried left to that
    // row's vertical line.
    EXPECT_NE(c->At(30, bottom(1)), kGrid);
    EXPECT_EQ(c->At(25, bottom(2)), kGrid);
    EXPECT_NE(c->At(15, bottom(2)), kGrid);
    // The text of a grid row is centred in the row without its line.
    EXPECT_EQ(S().ItemHeight, InnerHeight() + 1);
}

TEST_F(PaintPass, GridLinesOfColumns) {
    ClassicColors();
    SetExStyle(TLX_GRID | TLX_NOHEADER);
    AddColumn(150);
    AddColumn(100);
    Insert(0, L"A");
    const auto c = Paint();
    const int bottom = RowTop(0) + S().ItemHeight - 1;
    for (int x : {149, 249}) {   // column 1 and the area right of the last column
        for (int y = RowTop(0); y <= bottom; ++y) EXPECT_EQ(c->At(x, y), kGrid) << x << "," << y;
        EXPECT_EQ(c->At(x + 1, RowTop(0) + 1), kBg) << x;
        EXPECT_EQ(c->At(x + 10, bottom), kGrid) << x;
    }
}

struct MarkCase {
    bool altRows;
    int selectedRow;
    COLORREF tint;
};

TEST_F(PaintPass, RowMarkTintsTheSelectedRowInEveryColumn) {
    const MarkCase cases[] = {{false, 1, kPicked}, {true, 0, kPickedEven}, {true, 1, kPicked}};
    for (const MarkCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "alternating " << k.altRows << ", row " << k.selectedRow);
        Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 400, 200);
        SetExStyle(TLX_NOHEADER | TLX_ROWMARK | (k.altRows ? TLX_ALTROWS : 0));
        SetColor(TLCS_BACKGROUND, kBg);
        SetColor(TLCS_SHADED, kShaded);
        SetColor(TLCS_PICKED_ODD, kPicked);
        SetColor(TLCS_PICKED_EVEN, kPickedEven);
        AddColumn(120);
        AddColumn(80);
        AddColumn(80, TLCF_MARKED, TLCI_MARKED);
        std::vector<uint32_t> items = InsertChildren(0, 3);
        for (uint32_t n : items) {
            SetCellText(n, 1, L"x");
            SetCellText(n, 2, L"y");
        }
        const uint32_t selected = items[k.selectedRow];
        SetOwnBkColor(selected, 0, kOwn);
        SetOwnBkColor(selected, 1, kOwn);
        ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(selected)), 1);
        const auto c = Paint();
        const int y = RowTop(k.selectedRow) + 1;
        for (uint32_t col = 0; col < 3; ++col) EXPECT_EQ(c->At(S().ColumnX[col + 1] - 2, y), k.tint) << col;
        EXPECT_EQ(c->At(S().ClientWidth - 2, y), k.tint);
        if (!k.altRows) {
            // An unselected row: the marked column shaded, the others plain.
            const int other = RowTop(k.selectedRow == 0 ? 1 : 0) + 1;
            EXPECT_EQ(c->At(S().ColumnX[2] - 2, other), kBg);
            EXPECT_EQ(c->At(S().ColumnX[3] - 2, other), kShaded);
        }
    }
}

TEST_F(PaintPass, StateAndItemImagesBeforeTheText) {
    constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "no grid");
        Create();
        ClassicColors();
        if (grid) SetExStyle(TLX_GRID);
        Send(TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(SolidImageList({kRed, kRed})));
        Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(SolidImageList({kBlue})));
        TVINSERTSTRUCTW insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<LPWSTR>(L"A");
        insert.item.state = INDEXTOSTATEIMAGEMASK(1);
        insert.item.stateMask = TVIS_STATEIMAGEMASK;
        const uint32_t a = InsertItem(insert);
        ASSERT_NE(a, 0u);
        const auto c = Paint();
        const int y = RowTop(0) + InnerHeight() / 2;
        const int x = 20 + (grid ? 2 : 0);   // the content start, then the grid line and its pad
        EXPECT_EQ(c->FirstOf(kRed, 0, 200, y), x);
        EXPECT_EQ(c->LastOf(kRed, 0, 200, y), x + 15);
        EXPECT_EQ(c->FirstOf(kBlue, 0, 200, y), x + 16);
        EXPECT_EQ(c->LastOf(kBlue, 0, 200, y), x + 31);
        if (grid) {
            EXPECT_EQ(c->At(20, y), kGrid);
        }
        // Hit testing reads that the item's image was drawn.
        EXPECT_TRUE(ItemOf(S(), a)->Flags & kFlagImageDrawn);
    }
}

TEST_F(PaintPass, DisabledControlInGrey) {
    SetExStyle(TLX_GREYDISABLED);
    SetColor(TLCS_BACKGROUND, kBg);
    SetColor(TLCS_DISABLED, kDisabled);
    SetColor(TLCS_SHADED, kShaded);
    Insert(0, L"A");
    ::EnableWindow(tree, FALSE);
    ASSERT_EQ(S().Enabled, 0);
    const auto c = Paint();
    EXPECT_EQ(c->At(S().ClientWidth - 2, RowTop(0) + 1), kShaded);   // rows in the marked colours
    EXPECT_EQ(c->At(3, RowTop(0) + 1), kDisabled);                   // the indentation in the background
    EXPECT_EQ(c->At(3, RowTop(3)), kDisabled);                       // the empty area
    ::EnableWindow(tree, TRUE);
    EXPECT_EQ(Paint()->At(3, RowTop(3)), kBg);
}

TEST_F(PaintPass, TreeWidthWithoutColumns) {
    SetColor(TLCS_BACKGROUND, kBg);
    Insert(0, L"x");
    Paint();
    EXPECT_EQ(S().TreeWidth, S().ClientWidth);
    const uint32_t wide = Insert(0, std::wstring(80, L'M').c_str());
    Paint();
    const int textWidth = ItemOf(S(), wide)->TextWidth;
    ASSERT_GT(textWidth, S().ClientWidth);
    EXPECT_EQ(S().TreeWidth, 20 + 5 + textWidth);

    // Scrolled to the right, a long text still reaches the client's right
    // edge: without columns the tree column ends there at every position.
    Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100));
    ASSERT_EQ(S().ScrollX, 100);
    const auto c = Paint();
    const int upper = TextTop(1) + S().UnderlineOffset / 2 + 1;
    EXPECT_GT(c->InkCount(S().ClientWidth - 80, S().ClientWidth - 20, TextTop(1), upper, kBg), 0);
    EXPECT_EQ(S().TreeWidth, 20 + 5 + textWidth);
}

// The parent deletes an item while it answers the request for its text.
TEST_F(PaintPass, ParentDeletesTheItemBeingPainted) {
    SetColor(TLCS_BACKGROUND, kBg);
    const uint32_t a = InsertCallback(0);
    const uint32_t b = Insert(0, L"B");
    bool deleted = false;
    DeleteWhenAsked(a, deleted);
    auto c = Paint();
    ASSERT_TRUE(deleted);
    EXPECT_EQ(Rows(), std::vector<uint32_t>{b});
    // The walk ended at the deleted row: from there down the empty area.
    EXPECT_EQ(c->InkCount(0, c->width(), 0, c->height(), kBg), 0);
    c = Paint();
    EXPECT_GT(c->InkCount(20, c->width(), RowTop(0), RowTop(1), kBg), 0);
    Check();
}

TEST_F(PaintPass, ParentDeletesTheItemOfACellBeingPainted) {
    SetColor(TLCS_BACKGROUND, kBg);
    SetExStyle(TLX_NOHEADER);
    AddColumn(100);
    AddColumn(100);
    const uint32_t a = Insert(0, L"A");
    const uint32_t b = Insert(0, L"B");
    const uint32_t c3 = Insert(0, L"C");
    SetCellText(a, 1, nullptr);
    bool deleted = false;
    DeleteWhenAsked(a, deleted);
    const auto c = Paint();
    ASSERT_TRUE(deleted);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{b, c3}));
    // The row's tree column was drawn before the request; the pass went on
    // with the next row, which now holds the last item.
    EXPECT_GT(c->InkCount(20, 99, RowTop(0), RowTop(1), kBg), 0);
    EXPECT_GT(c->InkCount(20, 99, RowTop(1), RowTop(2), kBg), 0);
    EXPECT_EQ(c->InkCount(0, c->width(), RowTop(2), c->height(), kBg), 0);
    Check();
}

// Requests for callback texts and text measuring happen only for the rows on the page.
TEST_F(PaintPass, APaintTouchesOnlyThePage) {
    SetExStyle(TLX_NOHEADER);
    AddColumn(150);
    AddColumn(100);
    std::vector<uint32_t> items = InsertChildren(0, 2000);
    for (uint32_t n : items) SetCellText(n, 1, nullptr);
    SetClientRows(5);
    ASSERT_EQ(Send(TVM_ENSUREVISIBLE, static_cast<WPARAM>(-2), L(items[1000])), 1);
    ASSERT_EQ(S().TopRow, 1000);
    parent->Clear();
    Paint();
    std::vector<uint32_t> asked;
    for (const tltest::Notification& n : parent->Of(TVN_GETDISPINFOW)) asked.push_back(n.itemNew);
    const std::vector<uint32_t> page(items.begin() + 1000, items.begin() + 1000 + S().PageRows);
    EXPECT_EQ(asked, page);
    int measured = 0;
    for (uint32_t n : items) measured += ItemOf(S(), n)->TextWidth != 0 ? 1 : 0;
    EXPECT_EQ(measured, S().PageRows);
    for (uint32_t n : page) EXPECT_NE(ItemOf(S(), n)->TextWidth, 0) << n;
}

// Restores the visual-style entry points a test replaced.
class VisualStyleSeam {
public:
    VisualStyleSeam() : m_saved(VisualStyles()) {}
    ~VisualStyleSeam() { VisualStyles() = m_saved; }

private:
    VisualStyleApi m_saved;
};

class PaintWindow : public PaintPass {
protected:
    // Columns 1 and 2 with callback texts; the window shown so that it
    // receives real WM_PAINT messages.
    void SetUpWindow() {
        SetExStyle(TLX_NOHEADER);
        for (int k = 0; k < 3; ++k) AddColumn(80);
        for (uint32_t n : InsertChildren(0, 3)) {
            SetCellText(n, 1, nullptr);
            SetCellText(n, 2, nullptr);
        }
        ::ShowWindow(parent->hwnd(), SW_SHOWNOACTIVATE);
        ::UpdateWindow(parent->hwnd());
        ::UpdateWindow(tree);
    }

    // Invalidates the strip of column 2 and lets the window paint; the
    // columns of the cells the pass asked for.
    std::vector<int> PaintColumnTwo() {
        parent->Clear();
        const RECT strip = {S().ColumnX[2], 0, S().ColumnX[3], S().ClientHeight};
        ::InvalidateRect(tree, &strip, FALSE);
        ::UpdateWindow(tree);
        std::vector<int> columns;
        for (const tltest::Notification& n : parent->Of(TVN_GETDISPINFOW)) columns.push_back(n.columnNew);
        return columns;
    }
};

TEST_F(PaintWindow, StraightPaintingSkipsColumnsOutsideTheInvalidArea) {
    VisualStyleSeam seam;
    VisualStyles().BeginBufferedPaint = nullptr;
    SetUpWindow();
    EXPECT_EQ(PaintColumnTwo(), (std::vector<int>{2, 2, 2}));
}

TEST_F(PaintWindow, BufferedPaintingDrawsTheWholeClientArea) {
    if (!VisualStyles().BeginBufferedPaint || !VisualStyles().EndBufferedPaint) {
        GTEST_SKIP() << "the visual-style library offers no buffered painting here";
    }
    SetUpWindow();
    EXPECT_EQ(PaintColumnTwo(), (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

// Theme calls recorded by the stand-ins below.
struct ThemeCall {
    HTHEME theme;
    int part, state;
    RECT r;
    bool operator==(const ThemeCall& o) const {
        return theme == o.theme && part == o.part && state == o.state && ::EqualRect(&r, &o.r);
    }
};
std::vector<ThemeCall> g_themeCalls;
const HTHEME kTreeTheme = reinterpret_cast<HTHEME>(0x5150);
const HTHEME kButtonTheme = reinterpret_cast<HTHEME>(0x5151);

HTHEME WINAPI FakeOpenTheme(HWND, LPCWSTR classList) {
    return std::wcscmp(classList, L"TREEVIEW") == 0 ? kTreeTheme : kButtonTheme;
}
HRESULT WINAPI FakeCloseTheme(HTHEME) { return S_OK; }
HRESULT WINAPI FakeDrawTheme(HTHEME theme, HDC, int part, int state, const RECT* r, const RECT*) {
    g_themeCalls.push_back({theme, part, state, *r});
    return S_OK;
}

void PrintTo(const ThemeCall& c, std::ostream* os) {
    *os << "{" << c.theme << " part " << c.part << " state " << c.state << " {" << c.r.left << "," << c.r.top
        << "," << c.r.right << "," << c.r.bottom << "}}";
}

// Stands in for the theme functions while it lives; the control made
// meanwhile is destroyed (closing its stand-in themes) before the real
// functions come back.
class ThemeStandIns : public VisualStyleSeam {
public:
    explicit ThemeStandIns(HWND& tree) : m_tree(tree) {
        VisualStyles().OpenThemeData = FakeOpenTheme;
        VisualStyles().CloseThemeData = FakeCloseTheme;
        VisualStyles().DrawThemeBackground = FakeDrawTheme;
    }
    ~ThemeStandIns() {
        if (m_tree) ::DestroyWindow(m_tree);
        m_tree = nullptr;
    }

private:
    HWND& m_tree;
};

// The visual-style theme is off under this test system: the themed glyphs
// and check boxes are checked through stand-ins for the theme functions.
TEST_F(PaintPass, ThemedButtonsAndCheckBoxes) {
    ThemeStandIns themes(tree);
    Create();
    ASSERT_EQ(S().Themed, 1);
    Send(TVM_SETIMAGELIST, TVSIL_STATE, 1);
    ASSERT_EQ(S().StateImages, reinterpret_cast<HIMAGELIST>(1));
    const uint32_t a = Insert(0, L"A");
    Insert(a, L"A1");
    const uint32_t b = Insert(0, L"B");
    Insert(b, L"B1");
    ASSERT_TRUE(Expand(a));
    SetState(a, 0, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
    SetState(b, 0, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
    g_themeCalls.clear();
    Paint();
    const int h = S().ItemHeight, y0 = RowTop(0), y2 = RowTop(2);
    const int cy0 = y0 + h / 2, cy2 = y2 + h / 2;
    const std::vector<ThemeCall> expected = {
        {kTreeTheme, 2, 2, {4, cy0 - 4, 13, cy0 + 5}},   // open glyph
        {kButtonTheme, 3, 1, {20, y0, 36, y0 + h}},     // unchecked box
        {kTreeTheme, 2, 1, {4, cy2 - 4, 13, cy2 + 5}},   // closed glyph
        {kButtonTheme, 3, 5, {20, y2, 36, y2 + h}},     // checked box
    };
    EXPECT_EQ(g_themeCalls, expected);
}

}  // namespace
