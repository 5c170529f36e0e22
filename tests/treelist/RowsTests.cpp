// Rows, expansion and navigation.
#include "TreeListTestSupport.h"

#include <cstring>

using namespace tltest;

namespace {

// Each test builds a small tree through messages, changes it, then compares the rows, item states,
// notifications and selection the control reports. Most read the control's state through S() as
// well as its message results, and many end with Check().
class RowsTest : public TreeListFixture {
protected:
    // R1 (children K1 (grandchild G), K2), R2; nothing expanded.
    void MakeTree() {
        // A parent must be inserted before its children, because Insert takes the parent's number;
        // 0 puts the item at the top level. K2 goes in after G but is still the second child of
        // R1, so the pre-order is R1, K1, G, K2, R2.
        r1 = Insert(0, L"R1");
        k1 = Insert(r1, L"K1");
        g = Insert(k1, L"G");
        k2 = Insert(r1, L"K2");
        r2 = Insert(0, L"R2");
    }
    // TVM_GETITEMRECT for item n: the rectangle's first 32 bits name the item.
    LRESULT ItemRect(uint32_t n, WPARAM part, RECT& rc) const {
        // The rectangle is cleared first so that the bytes after the 32-bit number are zero. A
        // 64-bit handle read from the start of the rectangle would cover them too.
        rc = RECT{};
        std::memcpy(&rc, &n, sizeof(n));
        return Send(TVM_GETITEMRECT, part, reinterpret_cast<LPARAM>(&rc));
    }
    // The numbers stay 0, which is no item, until MakeTree runs.
    uint32_t r1 = 0, k1 = 0, g = 0, k2 = 0, r2 = 0;
};

TEST_F(RowsTest, ExpandingShowsTheExpandedSubtreeInPreOrder) {
    MakeTree();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{r1, r2}));
    EXPECT_TRUE(Expand(k1));   // no row yet: only its state changes
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{r1, r2}));
    EXPECT_TRUE(Expand(r1));
    // G appears at once because K1 was marked expanded while it was still hidden. Opening R1 lays
    // out the whole expanded subtree, not just the direct children.
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{r1, k1, g, k2, r2}));
    Check();
    EXPECT_TRUE(Expand(r1, TVE_COLLAPSE));
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{r1, r2}));
    // A hidden item has 0 in its Row field, although TLM_ITEMTOROW reports -1 for an item without
    // a row.
    EXPECT_EQ(S().ItemTables[0].Items[g]->Row, 0u);
    // Collapsing removes rows, not items, so all five still count.
    EXPECT_EQ(Send(TVM_GETCOUNT), 5);
    Check();
}

TEST_F(RowsTest, ExpansionNotificationsCarryTheActionAndState) {
    MakeTree();
    Expand(r1);
    Expand(r1, TVE_COLLAPSE);
    // Of picks out the notifications with one code in the order they came, so index 0 belongs to
    // the expansion and index 1 to the collapse.
    const auto expanding = parent->Of(TVN_ITEMEXPANDINGW);
    const auto expanded = parent->Of(TVN_ITEMEXPANDEDW);
    ASSERT_EQ(expanding.size(), 2u);
    ASSERT_EQ(expanded.size(), 2u);
    EXPECT_EQ(expanding[0].action, static_cast<UINT>(TVE_EXPAND));
    EXPECT_EQ(expanded[0].action, static_cast<UINT>(TVE_EXPAND));
    EXPECT_EQ(expanded[1].action, static_cast<UINT>(TVE_COLLAPSE));
    EXPECT_EQ(expanding[0].itemNew, r1);
    EXPECT_EQ(expanding[0].maskNew, static_cast<UINT>(TVIF_HANDLE | TVIF_STATE | TVIF_PARAM));
    EXPECT_EQ(expanding[0].maskOld, 0u);
    // The notification before the change already carries the state the item is about to get, so
    // the expanded bit is set in both.
    EXPECT_TRUE(expanding[0].stateNew & TVIS_EXPANDED);
    EXPECT_TRUE(expanded[0].stateNew & TVIS_EXPANDED);
    EXPECT_FALSE(expanded[1].stateNew & TVIS_EXPANDED);
}

// The collapse's TVN_ITEMEXPANDEDW carries the expanded-once bit as it was
// before the collapse; only TVN_ITEMEXPANDINGW announces it dropped.
TEST_F(RowsTest, ACollapseReportsTheExpandedOnceBitItHad) {
    MakeTree();
    Expand(r1);
    ASSERT_TRUE(State(r1) & TVIS_EXPANDEDONCE);
    // The notifications of the first expansion are dropped here, so that index 0 below is the
    // collapse.
    parent->Clear();
    Expand(r1, TVE_COLLAPSE);
    const auto expanding = parent->Of(TVN_ITEMEXPANDINGW);
    const auto expanded = parent->Of(TVN_ITEMEXPANDEDW);
    ASSERT_EQ(expanding.size(), 1u);
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_FALSE(expanding[0].stateNew & TVIS_EXPANDEDONCE);
    EXPECT_TRUE(expanded[0].stateNew & TVIS_EXPANDEDONCE);
    EXPECT_FALSE(expanded[0].stateNew & TVIS_EXPANDED);
}

TEST_F(RowsTest, ExpandActions) {
    // Each row gives the starting state of R1, the action code, the message result and the two
    // state bits expected afterwards. The result tells whether the action was accepted, not
    // whether anything changed: expanding an expanded item and collapsing a collapsed one both
    // give 1, while the codes 0 and 4 give 0 and leave the state alone.
    const struct {
        const char* name;
        bool startExpanded;
        UINT code;
        LRESULT result;
        bool expanded;
        bool partial;
    } cases[] = {
        {"expand", false, TVE_EXPAND, 1, true, false},
        {"expand partly", false, TVE_EXPAND | TVE_EXPANDPARTIAL, 1, true, true},
        {"expand again", true, TVE_EXPAND, 1, true, false},
        {"collapse", true, TVE_COLLAPSE, 1, false, false},
        {"collapse collapsed", false, TVE_COLLAPSE, 1, false, false},
        {"toggle open", false, TVE_TOGGLE, 1, true, false},
        {"toggle closed", true, TVE_TOGGLE, 1, false, false},
        {"action 0", true, 0, 0, true, false},
        {"action 4", false, 4, 0, false, false},
    };
    for (const auto& t : cases) {
        // A new control for each case keeps the expanded bits of the one before from leaking in.
        // MakeTree then refills the item numbers.
        Create();
        MakeTree();
        if (t.startExpanded) Expand(r1);
        EXPECT_EQ(Send(TVM_EXPAND, t.code, L(r1)), t.result) << t.name;
        EXPECT_EQ((State(r1) & TVIS_EXPANDED) != 0, t.expanded) << t.name;
        EXPECT_EQ((State(r1) & TVIS_EXPANDPARTIAL) != 0, t.partial) << t.name;
        Check();
    }
    // This uses the control left by the last case; 999 is not an item in it.
    EXPECT_EQ(Send(TVM_EXPAND, TVE_EXPAND, 999), 0);
}

TEST_F(RowsTest, ToggleOnAPartlyExpandedItemOnlyDropsThePartialMark) {
    MakeTree();
    Send(TVM_EXPAND, TVE_EXPAND | TVE_EXPANDPARTIAL, L(r1));
    parent->Clear();
    // The partly expanded item already has its expanded bit, yet the toggle does not close it. It
    // counts as done (1), leaves the item fully expanded and sends the parent nothing.
    EXPECT_EQ(Send(TVM_EXPAND, TVE_TOGGLE, L(r1)), 1);
    EXPECT_EQ(State(r1) & (TVIS_EXPANDED | TVIS_EXPANDPARTIAL), static_cast<UINT>(TVIS_EXPANDED));
    EXPECT_TRUE(parent->notifications.empty());
}

TEST_F(RowsTest, CollapseResetDeletesTheChildren) {
    MakeTree();
    Expand(r1);
    EXPECT_EQ(Send(TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, L(r1)), 1);
    EXPECT_TRUE(Children(r1).empty());
    // With its children gone, R1 also loses the expanded-once bit, so it looks as if it had never
    // been opened.
    EXPECT_EQ(State(r1) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), 0u);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{r1, r2}));
    Check();
}

TEST_F(RowsTest, ARefusedExpansionChangesNothing) {
    MakeTree();
    // A nonzero answer to TVN_ITEMEXPANDINGW refuses the change; every other notification gets 0.
    // The handler stays in place for the rest of the test.
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == TVN_ITEMEXPANDINGW}; };
    EXPECT_EQ(Send(TVM_EXPAND, TVE_EXPAND, L(r1)), 0);
    EXPECT_FALSE(State(r1) & TVIS_EXPANDED);
    EXPECT_TRUE(parent->Of(TVN_ITEMEXPANDEDW).empty());
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(g)), 0);
    Check();
}

TEST_F(RowsTest, CollapsingMovesTheSelectionUp) {
    MakeTree();
    Expand(r1);
    Expand(k1);
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(g)), 1);
    Expand(r1, TVE_COLLAPSE);
    // G lost its row, so the selection goes to R1, the collapsed item, and not to K1, which is
    // hidden too. The count stays 1 because the selection moves and does not grow.
    EXPECT_EQ(S().SelectedItem, r1);
    EXPECT_TRUE(State(r1) & TVIS_SELECTED);
    EXPECT_FALSE(State(g) & TVIS_SELECTED);
    EXPECT_EQ(S().SelectedCount, 1u);
    // Expanding an unrelated item leaves the selection alone.
    Expand(r1);
    // K2 is a sibling of K1, not below it, so collapsing K1 does not hide it.
    Send(TVM_SELECTITEM, TVGN_CARET, L(k2));
    Expand(k1, TVE_COLLAPSE);
    EXPECT_EQ(S().SelectedItem, k2);
    Check();
}

TEST_F(RowsTest, NextItemCodes) {
    MakeTree();
    // Only R1 is open, so the rows are R1, K1, K2, R2. G exists without a row, which is what
    // separates the codes that walk rows from those that walk the tree.
    Expand(r1);
    Send(TVM_SELECTITEM, TVGN_CARET, L(k2));
    const HTREEITEM root = TVI_ROOT;
    const uint32_t rootValue = Num(root);
    // An expected 0 means that there is no such item. From K1 the next visible item is K2, but the
    // next in the tree is the hidden G; from G, which has no children or next sibling, the walk
    // climbs to K1 and goes on to K2. The search below K1 misses the selected K2, and the one
    // below R1 finds it.
    const struct {
        const char* name;
        UINT code;
        uint32_t item;
        uint32_t expected;
    } cases[] = {
        {"root", TVGN_ROOT, 0, r1},
        {"next", TVGN_NEXT, k1, k2},
        {"next of the last", TVGN_NEXT, k2, 0},
        {"previous", TVGN_PREVIOUS, k2, k1},
        {"parent", TVGN_PARENT, g, k1},
        {"child", TVGN_CHILD, r1, k1},
        {"child of the root", TVGN_CHILD, rootValue, r1},
        {"last child", TLGN_LASTCHILD, r1, k2},
        {"last child of the root", TLGN_LASTCHILD, rootValue, r2},
        {"first visible", TVGN_FIRSTVISIBLE, 0, r1},
        {"next visible", TVGN_NEXTVISIBLE, k1, k2},   // G is hidden
        {"next visible of the last row", TVGN_NEXTVISIBLE, r2, 0},
        {"next visible of the root", TVGN_NEXTVISIBLE, rootValue, r1},
        {"next visible of a hidden item", TVGN_NEXTVISIBLE, g, 0},
        {"previous visible", TVGN_PREVIOUSVISIBLE, k2, k1},
        {"previous visible of the first row", TVGN_PREVIOUSVISIBLE, r1, 0},
        {"caret", TVGN_CARET, 0, k2},
        {"last visible", TVGN_LASTVISIBLE, 0, r2},
        {"next selected from the root", TVGN_NEXTSELECTED, rootValue, k2},
        {"next selected after K2", TVGN_NEXTSELECTED, k2, 0},
        {"next selected below K1", TLGN_NEXTSELECTEDBELOW, k1, 0},
        {"next selected below R1", TLGN_NEXTSELECTEDBELOW, r1, k2},
        {"next in tree", TLGN_NEXTINTREE, k1, g},
        {"next in tree climbs", TLGN_NEXTINTREE, g, k2},
        {"next in tree of the root", TLGN_NEXTINTREE, rootValue, r1},
        {"focus item", TLGN_FOCUSITEM, 0, k2},
        {"code 14", 14, r1, 0},
        {"bad item", TVGN_NEXT, 999, 0},
    };
    for (const auto& t : cases) EXPECT_EQ(Next(t.item, t.code), t.expected) << t.name;
}

TEST_F(RowsTest, EnsureVisibleExpandsTheWayAndScrolls) {
    MakeTree();
    // The filler makes 35 rows once R1 and K1 are open, far more than the five that fit, so the
    // later calls have to scroll.
    for (int k = 0; k < 30; ++k) Insert(0, L"filler");
    SetClientRows(5);
    // The result is 0 when expanding was enough and 1 below, where the rows scroll.
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(g)), 0);   // made visible by expanding R1 and K1
    EXPECT_TRUE(State(r1) & TVIS_EXPANDED);
    EXPECT_TRUE(State(k1) & TVIS_EXPANDED);
    EXPECT_EQ(Send(TLM_ITEMTOROW, 0, L(g)), 2);
    const uint32_t last = Next(0, TVGN_LASTVISIBLE);
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(last)), 1);
    // With 35 rows and five on the page the top row is 30, which puts row 34, the last, at the
    // bottom.
    EXPECT_EQ(S().TopRow, static_cast<int>(S().RowCount) - 5);   // the last row at the bottom
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(k1)), 1);
    EXPECT_EQ(S().TopRow, 1);   // scrolled up to it
    // Selecting with TVGN_FIRSTVISIBLE makes the item the top row. K2 is row 3, after R1, K1 and
    // G.
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, L(k2)), 1);
    EXPECT_EQ(S().TopRow, 3);
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, 999), -1);
    Check();
}

TEST_F(RowsTest, ItemRectangles) {
    MakeTree();
    Expand(r1);
    for (int k = 0; k < 30; ++k) Insert(0, L"filler");
    SetClientRows(5);
    const int h = S().ItemHeight;
    RECT rc;
    ASSERT_EQ(ItemRect(k1, 0, rc), 1);
    // K1 is row 1, so it spans from one item height to two.
    EXPECT_EQ(rc.top, h);
    EXPECT_EQ(rc.bottom, 2 * h);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.right, S().ClientWidth);
    // Part 1 asks for the text alone, which starts after the indentation; part 0 gave the full
    // width of the client area.
    ASSERT_EQ(ItemRect(k1, 1, rc), 1);
    EXPECT_EQ(rc.left, 19 + 19);   // root line cell and one level, with lines
    Send(WM_VSCROLL, SB_LINEDOWN);
    Send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(ItemRect(k1, 0, rc), 0);   // now above the page
    // ItemRect had put K1's number into the rectangle, so four zeros show that the control cleared
    // it on failure. The OR is 0 only if all four sides are.
    EXPECT_EQ(rc.left | rc.top | rc.right | rc.bottom, 0);
    EXPECT_EQ(ItemRect(g, 0, rc), 0);   // no row
}

TEST_F(RowsTest, VisibilityOfItemsAndColumns) {
    MakeTree();
    Expand(r1);
    for (int k = 0; k < 30; ++k) Insert(0, L"filler");
    SetClientRows(5);
    // Half a row more: row 5 is partly visible.
    RECT window;
    ::GetWindowRect(tree, &window);
    ::SetWindowPos(tree, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + S().ItemHeight / 2,
                   SWP_NOMOVE | SWP_NOZORDER);
    // PageRows counts the cut row as well: five full rows and half of a sixth.
    ASSERT_EQ(S().PageRows, 6);
    // For a client width W the columns span 0 to 100, 100 to W + 50, and W + 50 to W + 250. The
    // first fits, the second is cut by the right edge and the third lies outside.
    FakeColumns({100, S().ClientWidth - 50, 200});
    const uint32_t row5 = static_cast<uint32_t>(Send(TLM_ROWTOITEM, 0, 5));
    const uint32_t row9 = static_cast<uint32_t>(Send(TLM_ROWTOITEM, 0, 9));
    // The results rank how much can be seen: -1 for no item, 0 for no row, 1 for a row or column
    // outside the view, 2 for a cut row, 3 for a full row with a cut column and 4 for all of it. A
    // column that does not exist, such as 7, leaves the answer to the row alone.
    const struct {
        const char* name;
        uint32_t item;
        WPARAM column;
        LRESULT expected;
    } cases[] = {
        {"bad item", 999, 0, -1},
        {"no row", g, 0, 0},
        {"below the page", row9, 0, 1},
        {"partly visible row", row5, 0, 2},
        {"partly visible row, column outside", row5, 2, 1},
        {"full row", k1, 0, 4},
        {"full row, cut column", k1, 1, 3},
        {"full row, column outside", k1, 2, 1},
        {"full row, no such column", k1, 7, 4},
    };
    for (const auto& t : cases) EXPECT_EQ(Send(TLM_QUERYVISIBILITY, t.column, L(t.item)), t.expected) << t.name;
}

TEST_F(RowsTest, RowsAndItems) {
    MakeTree();
    Expand(r1);
    EXPECT_EQ(Send(TLM_GETROWTOTAL), 4);
    EXPECT_EQ(Send(TLM_ITEMTOROW, 0, L(k2)), 2);
    EXPECT_EQ(Send(TLM_ITEMTOROW, 0, L(g)), -1);
    EXPECT_EQ(Send(TLM_ITEMTOROW, 0, 999), -1);
    EXPECT_EQ(Send(TLM_ROWTOITEM, 0, 3), r2);
    // Rows count from 0, so with four rows, row 4 is the first past the end and gives 0, no item.
    EXPECT_EQ(Send(TLM_ROWTOITEM, 0, 4), 0);
}

}  // namespace
