// Hit testing and the mouse: what lies under a point, and what clicks,
// double clicks, Shift and Ctrl clicks, check-box clicks, drags and hot
// tracking do, driven by posted mouse messages.
#include "Layout.h"
#include "PaintTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace painttest;
using tltest::H;
using tltest::L;
using tltest::Notification;

namespace {

// Tests here run a live control and compare three things: what TVM_HITTEST answers, the state read
// through S() and the notifications the parent window has recorded. Points mostly come from
// LayoutItem and LayoutCell, so they follow the font and the indentation, and a posted message is
// handled completely before the next check runs. The parent's record keeps growing, so a test
// clears it just before an action whose notifications it counts or orders. Some tests install
// parent->onNotify to answer a notification, or to change the tree while the control is still
// handling the click. MultiSelect adds ten top-level rows to the same helpers.
constexpr DWORD kTree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

// One answer of TVM_HITTEST. The item is 0 where the point is on no item; for a cell, the flags
// also hold the column number from bit 24 up, so column 2 adds 2 << 24.
struct Hit {
    uint32_t item;
    UINT flags;
};

class MouseTest : public PaintFixture {
protected:
    // Posts a mouse message at (x, y) with the key bits and lets the
    // control handle it.
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0) const {
        ::PostMessageW(tree, msg, keys, MAKELPARAM(x, y));
        // The loop runs until the queue is empty, with no window filter, so messages that the
        // handling itself posts are dispatched too. Without it the checks after a call would see
        // the state from before the message.
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
    // The point is worked out once, before the button goes down, so both messages hit the same
    // pixel even if the press changes the tree. The button-up carries only the modifier keys,
    // since MK_LBUTTON is no longer held by then.
    void Click(uint32_t n, WPARAM keys = 0) const {
        const POINT p = LabelPoint(n);
        Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | keys);
        Mouse(WM_LBUTTONUP, p.x, p.y, keys);
    }
    // A point on item n's text.
    POINT LabelPoint(uint32_t n) const {
        // The layout is asked afresh on each call, so the point stays right after rows were
        // inserted or an item gained a button. The item has to have a layout, that is LayoutItem
        // must succeed, or the expectation fails.
        ItemLayout lay;
        EXPECT_TRUE(LayoutItem(S(), n, lay));
        return {lay.textLeft + 2, lay.top + S().ItemHeight / 2};
    }
    POINT ButtonPoint(uint32_t n) const {
        ItemLayout lay;
        EXPECT_TRUE(LayoutItem(S(), n, lay));
        return lay.buttonCentre;
    }
    Hit HitAt(int x, int y) const {
        TVHITTESTINFO info = {};
        info.pt = {x, y};
        const auto item = static_cast<uint32_t>(Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        return {item, info.flags};
    }
    // Walks the item numbers, not the rows, so it also finds selected items hidden under a
    // collapsed parent. The result is in ascending number order; comparing it with Range works
    // because SetUp inserts the rows in that same order. Numbers without an item give null from
    // ItemOf and are skipped.
    std::vector<uint32_t> Selected() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 1; n <= S().ItemCapacity; ++n) {
            if (const TreeListItem* item = ItemOf(S(), n); item && (item->State & TVIS_SELECTED)) out.push_back(n);
        }
        return out;
    }
    // Plain arithmetic on a zero-based row, which need not hold an item: tests with two rows use
    // Mid(5) or Mid(6) as a point on nothing.
    int Mid(int row) const { return RowTop(row) + S().ItemHeight / 2; }
};

// ---------------------------------------------------------------------------
// Hit testing

TEST_F(MouseTest, HitTestingTheTreeColumnCellsAndOutside) {
    Create(kTree, 400, 200);
    AddColumn(100);
    AddColumn(120, HDF_RIGHT);
    AddColumn(80);
    const uint32_t top = Insert(0, L"Top");
    const uint32_t child = Insert(top, L"Child");
    // Grandchild is there to give Child a button of its own; only Top gets expanded.
    Insert(child, L"Grandchild");
    ASSERT_TRUE(Expand(top));
    SetCellText(top, 1, L"right");
    const int h = S().ItemHeight;
    ItemLayout lay;
    ASSERT_TRUE(LayoutItem(S(), top, lay));
    CellLayout cell;
    ASSERT_TRUE(LayoutCell(S(), top, 1, cell));
    // The columns are 100, 120 and 80 wide, so column 1 covers x 100 to 219, column 2 covers 220
    // to 299, and x = 305 lies past them all. The column number goes into the flags from bit 24
    // up.
    const UINT col1 = 1u << 24, col2 = 2u << 24;
    const int m0 = Mid(0), m1 = Mid(1);
    // One full row further down than a third row would start, so the point is on no item but still
    // inside the client area, which is what separates TVHT_NOWHERE from TVHT_BELOW.
    const int below = RowTop(2) + h;
    const struct {
        const char* name;
        int x, y;
        uint32_t item;
        UINT flags;
    } cases[] = {
        {"left of the client area", -1, m0, 0, TVHT_TOLEFT},
        {"right of the client area", 400, m0, 0, TVHT_TORIGHT},
        {"above the rows (on the header)", 5, S().HeaderHeight - 1, 0, TVHT_ABOVE},
        {"below the client area", 5, S().HeaderHeight + S().ClientHeight, 0, TVHT_BELOW},
        {"below the last row", 5, below, 0, TVHT_NOWHERE},
        {"button zone, left end", 1, m0, top, TVHT_ONITEMBUTTON},
        {"button zone, right end", 14, m0, top, TVHT_ONITEMBUTTON},
        {"right of the button zone", 15, m0, top, TVHT_ONITEMINDENT},
        {"the line pixel", 0, m0, top, TVHT_ONITEMINDENT},
        {"button zone, 6 above the middle", 8, RowTop(0) + h / 2 - 6, top, TVHT_ONITEMBUTTON},
        {"7 above the middle", 8, RowTop(0) + h / 2 - 7, top, TVHT_ONITEMINDENT},
        {"child's button zone, left end", 20, m1, child, TVHT_ONITEMBUTTON},
        {"child's button zone, right end", 33, m1, child, TVHT_ONITEMBUTTON},
        {"child's ancestor cell", 8, m1, child, TVHT_ONITEMINDENT},
        {"the text", lay.textLeft + 1, m0, top, TVHT_ONITEMLABEL},
        {"4 right of the text", lay.textLeft + lay.textWidth + 4, m0, top, TVHT_ONITEMLABEL},
        {"5 right of the text", lay.textLeft + lay.textWidth + 5, m0, top, TVHT_ONITEMRIGHT},
        {"right-aligned cell, empty left part", 105, m0, top, col1 | TLHT_ONCELLSPACE},
        {"right-aligned cell, its text", 218, m0, top, col1 | TLHT_ONCELLLABEL},
        {"right-aligned cell, left of its text", cell.right - cell.textWidth - 6, m0, top, col1 | TLHT_ONCELLSPACE},
        {"a cell without a record", 230, m0, top, col2 | TLHT_ONCELLLABEL},
        {"past the columns", 305, m0, top, TLHT_PASTCOLUMNS},
    };
    // The table pins both sides of each border. Top's button zone is x 1 to 14, so 0 and 15 are
    // indentation; Child's is 20 to 33, 19 pixels further right. Upwards the zone ends 6 pixels
    // above the row's middle.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Hit hit = HitAt(k.x, k.y);
        EXPECT_EQ(hit.item, k.item);
        EXPECT_EQ(hit.flags, k.flags);
    }
    // Without root lines a top-level item has no indentation and no button.
    ::SetWindowLongW(tree, GWL_STYLE, static_cast<LONG>((::GetWindowLongW(tree, GWL_STYLE) & ~TVS_LINESATROOT)));
    // Every level moves one step left: x = 1 was Top's button and is now its label. Child's zone
    // moves from 20 to 33 down to the first step, so x = 8, its ancestor's cell before, is now its
    // button.
    EXPECT_EQ(HitAt(1, m0).flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    EXPECT_EQ(HitAt(8, m1).flags, static_cast<UINT>(TVHT_ONITEMBUTTON));
    Check();
}

TEST_F(MouseTest, HitTestingAScrolledView) {
    Create(kTree, 250, 200);
    AddColumn(100);
    AddColumn(200);
    const uint32_t top = Insert(0, L"Top");
    Insert(top, L"Child");
    SetCellText(top, 1, L"cell text");
    // The columns add up to 300 in a window 250 wide, so there are 50 pixels to scroll and a
    // position of 30 is within reach.
    Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30));
    ASSERT_EQ(S().ScrollX, 30);
    const int m0 = Mid(0);
    const int edge = S().ColumnX[1] - 30;   // column 1's left edge on the screen
    // The text and the space right of it moved left with the content.
    ItemLayout lay;
    ASSERT_TRUE(LayoutItem(S(), top, lay));
    // Top's text starts at 20 in an unscrolled view, so it now starts at -10, and x = 0 falls
    // inside the text instead of on the indentation.
    ASSERT_EQ(lay.textLeft, 20 - 30);
    EXPECT_EQ(HitAt(0, m0).flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    EXPECT_EQ(HitAt(lay.textLeft + lay.textWidth + 5, m0).flags, static_cast<UINT>(TVHT_ONITEMRIGHT));
    EXPECT_EQ(HitAt(edge - 1, m0).flags, static_cast<UINT>(TVHT_ONITEMRIGHT));
    EXPECT_EQ(HitAt(edge + 5, m0).flags, static_cast<UINT>(TLHT_ONCELLLABEL | (1u << 24)));
    // Column 1 now ends at 300 - 30 = 270, beyond the last client pixel 249. That pixel is
    // therefore still in column 1, and to the right of its short text.
    ASSERT_GT(S().ColumnX[2] - 30, 249);
    EXPECT_EQ(HitAt(249, m0).flags, static_cast<UINT>(TLHT_ONCELLSPACE | (1u << 24)));
}

// ---------------------------------------------------------------------------
// Clicks

TEST_F(MouseTest, AClickSelectsAndIsReportedWithItsPoint) {
    Create(kTree, 300, 200);
    const uint32_t a = Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    const POINT p = LabelPoint(b);
    // Dropped here so that the single NM_CLICK counted below can only come from this press. It is
    // expected before the button-up is posted: the press itself reports the click.
    parent->Clear();
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_EQ(S().SelectedItem, b);
    EXPECT_EQ(::GetFocus(), tree);
    const auto clicks = parent->Of(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].itemNew, b);
    EXPECT_EQ(clicks[0].maskNew, 0x401Cu);
    EXPECT_EQ(clicks[0].stateNew & TVIS_SELECTED, static_cast<UINT>(TVIS_SELECTED));
    EXPECT_EQ(clicks[0].ptDrag.x, p.x);
    EXPECT_EQ(clicks[0].ptDrag.y, p.y);
    // The selection notifications come before the click's.
    const auto codes = parent->Codes();
    // Gives the position of a code's first occurrence, or the list's length if it never came, so a
    // missing TVN_SELCHANGEDW fails the comparison rather than passing it.
    const auto at = [&](UINT code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    EXPECT_LT(at(TVN_SELCHANGEDW), at(NM_CLICK));
    Mouse(WM_LBUTTONUP, p.x, p.y);
    // A right click sends NM_RCLICK and selects too; a click on nothing
    // reports item 0.
    const POINT q = LabelPoint(a);
    Mouse(WM_RBUTTONDOWN, q.x, q.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, q.x, q.y);
    EXPECT_EQ(S().SelectedItem, a);
    ASSERT_EQ(parent->Of(NM_RCLICK).size(), 1u);
    // Only two rows exist, so row 5 is empty space. The click is still reported, with item 0 and
    // state 0, and the selection stays on the item chosen by the right click.
    Mouse(WM_LBUTTONDOWN, 5, Mid(5), MK_LBUTTON);
    EXPECT_EQ(parent->Of(NM_CLICK).back().itemNew, 0u);
    EXPECT_EQ(parent->Of(NM_CLICK).back().stateNew, 0u);
    EXPECT_EQ(S().SelectedItem, a);
    Check();
}

TEST_F(MouseTest, ButtonsAndDoubleClicksToggleExpansion) {
    Create(kTree, 300, 200);
    const uint32_t a = Insert(0, L"Alpha");
    InsertChildren(a, 3);
    const uint32_t b = Insert(0, L"Beta");
    Insert(b, L"b0");
    ASSERT_TRUE(Expand(a));
    // Alpha, its three children and Beta; b0 stays hidden because Beta is collapsed.
    ASSERT_EQ(Rows().size(), 5u);
    // The button collapses and expands.
    POINT p = ButtonPoint(a);
    // The same point serves all the button clicks: Alpha is the first row, so collapsing and
    // expanding it moves only the rows below.
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(S().SelectedItem, 0u);   // a button click does not select
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_EQ(Rows().size(), 5u);
    // A right click on the button does nothing.
    Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    EXPECT_EQ(Rows().size(), 5u);
    // A partly expanded item shows all its children instead of collapsing.
    ASSERT_EQ(Send(TVM_EXPAND, TVE_EXPAND | TVE_EXPANDPARTIAL, L(a)), 1);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    // Both bits are masked, so equality with TVIS_EXPANDED alone also proves that the partial bit
    // is gone.
    EXPECT_EQ(State(a) & (TVIS_EXPANDED | TVIS_EXPANDPARTIAL), static_cast<UINT>(TVIS_EXPANDED));
    EXPECT_EQ(Rows().size(), 5u);

    // A double click on the text toggles after NM_DBLCLK, unless the parent
    // answers it.
    p = LabelPoint(b);
    parent->Clear();
    Mouse(WM_LBUTTONDBLCLK, p.x, p.y, MK_LBUTTON);
    EXPECT_TRUE(State(b) & TVIS_EXPANDED);
    const auto codes = parent->Codes();
    EXPECT_LT(std::find(codes.begin(), codes.end(), static_cast<UINT>(NM_DBLCLK)),
              std::find(codes.begin(), codes.end(), static_cast<UINT>(TVN_ITEMEXPANDINGW)));
    // A nonzero answer to NM_DBLCLK suppresses the toggle. Beta is expanded at this point, so a
    // toggle would collapse it and the check after the double click would notice.
    parent->onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == static_cast<UINT>(NM_DBLCLK) ? 1 : 0; };
    Mouse(WM_LBUTTONDBLCLK, p.x, p.y, MK_LBUTTON);
    EXPECT_TRUE(State(b) & TVIS_EXPANDED);
    Check();
}

TEST_F(MouseTest, ADisabledControlIgnoresClicks) {
    Create(kTree, 300, 200);
    const uint32_t a = Insert(0, L"Alpha");
    ::EnableWindow(tree, FALSE);
    parent->Clear();
    // Windows keeps real mouse input from a disabled window, but posted messages still arrive, so
    // this tests the control's own check.
    Click(a);
    EXPECT_EQ(S().SelectedItem, 0u);
    EXPECT_TRUE(parent->Of(NM_CLICK).empty());
}

TEST_F(MouseTest, CellClicksSelectCellsUnderCellSelection) {
    Create(kTree, 400, 200);
    AddColumn(100);
    AddColumn(120);
    const uint32_t a = Insert(0, L"Alpha");
    SetCellText(a, 1, L"cell");
    // x = 110 lies in column 1, which starts at 100. The notification names the clicked column
    // even while the selection stays on the whole item in column 0; only TLX_CELLSELECT lets the
    // selection follow it.
    Mouse(WM_LBUTTONDOWN, 110, Mid(0), MK_LBUTTON);
    EXPECT_EQ(S().SelectedItem, a);
    EXPECT_EQ(S().SelectedColumn, 0u);   // without cell selection the item
    EXPECT_EQ(parent->Of(NM_CLICK).back().columnNew, 1);
    Mouse(WM_LBUTTONUP, 110, Mid(0));
    SetExStyle(TLX_CELLSELECT);
    Mouse(WM_LBUTTONDOWN, 110, Mid(0), MK_LBUTTON);
    EXPECT_EQ(S().SelectedColumn, 1u);
    Check();
}

// ---------------------------------------------------------------------------
// Multiple selection

class MultiSelect : public MouseTest {
protected:
    // The window is made tall so that the clicked rows are in view. All rows are top-level and
    // start without children, so items[k] is row k.
    void SetUp() override {
        MouseTest::SetUp();
        Create(kTree, 300, 400);
        SetExStyle(TVS_EX_MULTISELECT);
        for (int k = 0; k < 10; ++k) items.push_back(Insert(0, (L"row" + std::to_wstring(k)).c_str()));
    }
    // Both ends are included, hence the + 1 for the exclusive end iterator: Range(3, 5) holds
    // three items and Range(3, 3) one.
    std::vector<uint32_t> Range(int first, int last) const {
        return std::vector<uint32_t>(items.begin() + first, items.begin() + last + 1);
    }
    std::vector<uint32_t> items;
};

TEST_F(MultiSelect, ShiftClicksSelectRangesFromTheAnchor) {
    Click(items[3]);
    Click(items[7], MK_SHIFT);
    EXPECT_EQ(Selected(), Range(3, 7));
    // The anchor stays on row 3 while the Shift clicks move the other end, so the later ranges are
    // 3 to 5 and then 1 to 3.
    EXPECT_EQ(S().AnchorItem, items[3]);
    Check();
    // Back to row 5: rows 6 and 7 leave the range.
    Click(items[5], MK_SHIFT);
    EXPECT_EQ(Selected(), Range(3, 5));
    EXPECT_EQ(S().SelectedItem, items[5]);
    // Across the anchor: the range flips to the other side.
    Click(items[1], MK_SHIFT);
    EXPECT_EQ(Selected(), Range(1, 3));
    Check();
}

TEST_F(MultiSelect, APlainClickOnASelectedItemWaitsForTheButtonUp) {
    Click(items[2]);
    Click(items[4], MK_SHIFT);
    ASSERT_EQ(Selected(), Range(2, 4));
    const POINT p = LabelPoint(items[3]);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_EQ(Selected(), Range(2, 4));   // a drag may follow
    // The press on an already selected item only notes that a click is pending. The button-up
    // carries it out, reducing the selection to the clicked row, and clears the mark.
    EXPECT_EQ(S().Mouse.ClickPending, 1);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(Selected(), Range(3, 3));
    EXPECT_EQ(S().SelectedItem, items[3]);
    EXPECT_EQ(S().Mouse.ClickPending, 0);
    Check();
}

TEST_F(MultiSelect, CtrlClicksAddAndRemoveItemsWithTheirHiddenDescendants) {
    Click(items[1]);
    Click(items[4], MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{items[1], items[4]}));
    // Unlike a Shift click, a Ctrl click moves the anchor to the clicked item.
    EXPECT_EQ(S().AnchorItem, items[4]);
    EXPECT_EQ(S().CtrlAnchor, 1);
    // An item whose collapsed children are selected too.
    const std::vector<uint32_t> kids = InsertChildren(items[6], 2);
    Click(items[6], MK_CONTROL);
    // The children are hidden under a collapsed item and cannot be clicked, so a message selects
    // them.
    for (uint32_t k : kids) Send(TLM_MARKITEMS, 0, L(k));
    ASSERT_TRUE(State(kids[0]) & TVIS_SELECTED);
    ASSERT_TRUE(State(kids[1]) & TVIS_SELECTED);
    // Ctrl-click on it again: it and its hidden children leave the
    // selection, and it keeps the caret.
    Click(items[6], MK_CONTROL);
    EXPECT_FALSE(State(items[6]) & TVIS_SELECTED);
    EXPECT_FALSE(State(kids[0]) & TVIS_SELECTED);
    EXPECT_FALSE(State(kids[1]) & TVIS_SELECTED);
    // The caret is kept apart from the selection: the item stays the caret, in the control's state
    // and in its own flag, although it is no longer selected.
    EXPECT_EQ(S().CaretItem, items[6]);
    EXPECT_TRUE(ItemOf(S(), items[6])->Flags & kFlagCaret);
    EXPECT_TRUE(State(items[1]) & TVIS_SELECTED);
    EXPECT_TRUE(State(items[4]) & TVIS_SELECTED);
    Check();
}

TEST_F(MultiSelect, ARefusingParentLeavesTheRangeWalkGoingOn) {
    Click(items[0]);
    // The parent refuses row 2 only.
    parent->onNotify = [this](NMHDR* nm) -> LRESULT {
        // Other notifications get 0, which lets them proceed. A nonzero answer to TVN_SELCHANGINGW
        // refuses that one item, so rows 3 and 4 behind it must still be reached.
        if (nm->code != TVN_SELCHANGINGW) return 0;
        return tltest::Num(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem) == items[2] ? 1 : 0;
    };
    Click(items[4], MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{items[0], items[1], items[3], items[4]}));
    Check();
}

TEST_F(MultiSelect, AParentDeletingRowsDuringAShiftRangeLeavesASoundState) {
    Click(items[1]);
    parent->onNotify = [this](NMHDR* nm) -> LRESULT {
        if (nm->code == TVN_SELCHANGEDW) {
            const uint32_t n = tltest::Num(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem);
            // Row 5 lies ahead of the walk from row 1 to row 8 and vanishes while row 3 is being
            // reported. The walk therefore must not rely on a next row it looked up before sending
            // the notification.
            if (n == items[3]) Send(TVM_DELETEITEM, 0, L(items[5]));
        }
        return 0;
    };
    Click(items[8], MK_SHIFT);
    Check();
    // Also proves that the handler ran, since nothing else deletes this row.
    EXPECT_FALSE(ItemOf(S(), items[5]));
    EXPECT_TRUE(State(items[8]) & TVIS_SELECTED);
}

// ---------------------------------------------------------------------------
// Check boxes

TEST_F(MouseTest, CheckBoxClicksToggleAndReport) {
    Create(kTree | TVS_CHECKBOXES, 300, 200);
    const uint32_t a = Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    ItemLayout lay;
    ASSERT_TRUE(LayoutItem(S(), a, lay));
    // Both items are top-level, so this x is on the box in either row and only the y changes.
    const int x = lay.stateX + 2;
    // The state image index sits in bits 12 to 15: 0x1000 gives 1, unchecked, and 0x2000 gives 2,
    // checked.
    const auto checkOf = [this](uint32_t n) { return (State(n) >> 12) & 0xF; };
    ASSERT_EQ(checkOf(a), 1u);   // unchecked
    parent->Clear();
    Mouse(WM_LBUTTONDOWN, x, Mid(0), MK_LBUTTON);
    EXPECT_EQ(checkOf(a), 2u);
    EXPECT_EQ(S().CheckedItem, a);
    EXPECT_EQ(S().SelectedItem, 0u);   // a check-box click does not select
    const auto changed = parent->Of(TLN_CHECKCHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].action, 0x10000u);
    EXPECT_EQ(changed[0].itemNew, a);
    EXPECT_EQ(changed[0].maskNew, static_cast<UINT>(TVIF_TEXT | TVIF_STATE | TVIF_HANDLE | TVIF_PARAM));
    // A plain toggle has no old item to describe; with TLX_ONECHECK the item that loses the check
    // is reported as the old one.
    EXPECT_EQ(changed[0].maskOld, 0u);
    EXPECT_EQ(changed[0].ptDrag.x, x);
    EXPECT_EQ(changed[0].ptDrag.y, Mid(0));
    Mouse(WM_LBUTTONDOWN, x, Mid(0), MK_LBUTTON);
    EXPECT_EQ(checkOf(a), 1u);

    // One check at a time: a click on the checked item's box does nothing,
    // another item's box moves the check.
    SetExStyle(TLX_ONECHECK);
    Mouse(WM_LBUTTONDOWN, x, Mid(0), MK_LBUTTON);
    ASSERT_EQ(checkOf(a), 2u);
    parent->Clear();
    Mouse(WM_LBUTTONDOWN, x, Mid(0), MK_LBUTTON);
    EXPECT_EQ(checkOf(a), 2u);
    EXPECT_TRUE(parent->Of(TLN_CHECKCHANGED).empty());
    Mouse(WM_LBUTTONDOWN, x, Mid(1), MK_LBUTTON);
    EXPECT_EQ(checkOf(a), 1u);
    EXPECT_EQ(checkOf(b), 2u);
    const auto moved = parent->Of(TLN_CHECKCHANGED);
    // Moving the check changes two items but sends one notification, which names both.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].itemOld, a);
    EXPECT_EQ(moved[0].itemNew, b);
    EXPECT_EQ(S().CheckedItem, b);
    Check();
}

TEST_F(MouseTest, TheCheckBitFlipsOnlyItsBit) {
    Create(kTree | TVS_CHECKBOXES, 300, 200);
    SetExStyle(TLX_CHECKBIT);
    const uint32_t a = Insert(0, L"Alpha");
    // Index 4 has the lowest index bit clear. The click flips just that bit, 0x4000 to 0x5000, and
    // the next click flips it back, so the higher index bits survive.
    SetState(a, 0, 0x4000, 0xF000);
    ItemLayout lay;
    ASSERT_TRUE(LayoutItem(S(), a, lay));
    Mouse(WM_LBUTTONDOWN, lay.stateX + 2, Mid(0), MK_LBUTTON);
    EXPECT_EQ(State(a) & 0xF000, 0x5000u);
    Mouse(WM_LBUTTONDOWN, lay.stateX + 2, Mid(0), MK_LBUTTON);
    EXPECT_EQ(State(a) & 0xF000, 0x4000u);
}

// ---------------------------------------------------------------------------
// Drags and hot tracking

TEST_F(MouseTest, AOnePixelMoveWithAButtonDownStartsADrag) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "TVS_DISABLEDRAGDROP" : "drag and drop");
        Create(kTree | (disabled ? TVS_DISABLEDRAGDROP : 0), 300, 200);
        const uint32_t a = Insert(0, L"Alpha");
        Insert(a, L"child");
        const POINT p = LabelPoint(a);
        parent->Clear();
        Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, p.x + 1, p.y, MK_LBUTTON);
        // A second move with the button still down must not report another drag: starting the drag
        // clears DragButtons, as checked below.
        Mouse(WM_MOUSEMOVE, p.x + 2, p.y, MK_LBUTTON);
        const auto drags = parent->Of(TVN_BEGINDRAGW);
        if (disabled) {
            EXPECT_TRUE(drags.empty());
            continue;
        }
        ASSERT_EQ(drags.size(), 1u);   // the first move starts it, once
        EXPECT_EQ(drags[0].itemNew, a);
        EXPECT_EQ(drags[0].action, static_cast<UINT>(TVE_EXPAND));   // collapsed
        EXPECT_EQ(drags[0].maskNew, 0x401Cu);
        EXPECT_EQ(S().Mouse.DragButtons, 0u);
        Mouse(WM_LBUTTONUP, p.x + 2, p.y);
        // The right button drags too.
        Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
        Mouse(WM_MOUSEMOVE, p.x, p.y + 1, MK_RBUTTON);
        // The record was not cleared after the left drag, so two means one more. This move is
        // vertical, showing that either direction counts.
        EXPECT_EQ(parent->Of(TVN_BEGINDRAGW).size(), 2u);
        Mouse(WM_RBUTTONUP, p.x, p.y + 1);
    }
}

TEST_F(MouseTest, ADragWhoseItemWasDeletedIsNotStarted) {
    Create(kTree, 300, 200);
    Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    const POINT p = LabelPoint(b);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    ASSERT_EQ(S().Mouse.DragItem, b);
    Send(TVM_DELETEITEM, 0, L(b));
    // The press had stored the item's number for a possible drag. If it were kept, the next move
    // would report a drag of an item that no longer exists.
    EXPECT_EQ(S().Mouse.DragItem, 0u);   // the deletion forgets it
    parent->Clear();
    Mouse(WM_MOUSEMOVE, p.x + 1, p.y, MK_LBUTTON);
    EXPECT_TRUE(parent->Of(TVN_BEGINDRAGW).empty());
    Check();
}

TEST_F(MouseTest, TrackSelectHighlightsTheHoveredItem) {
    Create(kTree | TVS_TRACKSELECT, 300, 200);
    Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    const POINT p = LabelPoint(b);
    Mouse(WM_MOUSEMOVE, p.x, p.y);
    // Hovering uses the same field as the drop highlight. It keeps the last item hit while the
    // mouse is over empty space, so deleting that item has to reset it to 0.
    EXPECT_EQ(S().DropHiliteItem, b);
    // Off any item the highlight stays where it was.
    Mouse(WM_MOUSEMOVE, p.x, Mid(6));
    EXPECT_EQ(S().DropHiliteItem, b);
    Send(TVM_DELETEITEM, 0, L(b));
    EXPECT_EQ(S().DropHiliteItem, 0u);
    Check();
}

}  // namespace
