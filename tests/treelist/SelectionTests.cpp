// Selection: single and multiple, its notifications, single-expand, the
// caret, marking items and the drop target.
#include "TreeListTestSupport.h"

#include "Selection.h"

using namespace tltest;

namespace {

// The tests drive selection in two ways: Select sends the public window message, while SelectWith
// calls the internal routine directly. The items a, b and c hold 0 until MakeItems runs, and 0
// passed to Select means no item, so a test that forgets MakeItems would clear the selection
// instead of setting it.
class SelectionTest : public TreeListFixture {
protected:
    void MakeItems() {
        a = Insert(0, L"A");
        b = Insert(0, L"B");
        c = Insert(0, L"C");
    }
    // Answers 1 when the requested item ends up selected, even if it already was, and 0 for a
    // refused change or an unknown number.
    LRESULT Select(uint32_t n) { return Send(TVM_SELECTITEM, TVGN_CARET, L(n)); }
    // The selection routine with flags that only mouse and keys pass.
    int SelectWith(uint32_t n, UINT flags) {
        // The call bypasses the window procedure, so the lock is taken here for the length of the
        // call.
        LockGuard lock(S());
        return SelectCell(S(), n, 0, flags);
    }
    // The first argument is the mask and the second the value, so this switches on one bit and
    // leaves the other extended styles as they were.
    void Multi() { Send(TVM_SETEXTENDEDSTYLE, TVS_EX_MULTISELECT, TVS_EX_MULTISELECT); }

    uint32_t a = 0, b = 0, c = 0;
};

TEST_F(SelectionTest, SelectingMovesTheSelectionWithBothNotifications) {
    MakeItems();
    ASSERT_EQ(Select(a), 1);
    // Drops what selecting a has sent, so that entries 0 and 1 below belong to the move from a to
    // b.
    parent->Clear();
    ASSERT_EQ(Select(b), 1);
    // An ASSERT rather than an EXPECT, because the lines below index both entries.
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    const Notification& changing = parent->notifications[0];
    EXPECT_EQ(changing.itemOld, a);
    EXPECT_EQ(changing.itemNew, b);
    EXPECT_EQ(changing.maskNew, static_cast<UINT>(TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM));
    // The first notification is sent while a still has its selected bit; by the second the bit has
    // already moved to b.
    EXPECT_TRUE(changing.stateOld & TVIS_SELECTED);
    const Notification& changed = parent->notifications[1];
    EXPECT_FALSE(changed.stateOld & TVIS_SELECTED);
    EXPECT_TRUE(changed.stateNew & TVIS_SELECTED);
    EXPECT_FALSE(State(a) & TVIS_SELECTED);
    EXPECT_TRUE(State(b) & TVIS_SELECTED);
    EXPECT_EQ(S().SelectedCount, 1u);
    Check();
}

TEST_F(SelectionTest, SelectingTheSelectedItemAgainSendsNothing) {
    MakeItems();
    Select(a);
    parent->Clear();
    EXPECT_EQ(Select(a), 1);
    EXPECT_TRUE(parent->notifications.empty());
}

TEST_F(SelectionTest, ARefusalKeepsTheSelection) {
    MakeItems();
    Select(a);
    // A nonzero answer to TVN_SELCHANGINGW vetoes the change; every other notification gets 0.
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == TVN_SELCHANGINGW}; };
    EXPECT_EQ(Select(b), 0);
    EXPECT_EQ(S().SelectedItem, a);
    EXPECT_TRUE(State(a) & TVIS_SELECTED);
    EXPECT_FALSE(State(b) & TVIS_SELECTED);
    Check();
}

TEST_F(SelectionTest, SelectingNothingClearsTheSelection) {
    MakeItems();
    Select(a);
    parent->Clear();
    EXPECT_EQ(Select(0), 1);
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    EXPECT_EQ(parent->notifications[1].itemNew, 0u);
    EXPECT_EQ(S().SelectedItem, 0u);
    EXPECT_EQ(S().SelectedCount, 0u);
    // 999 names no item and fails, whereas 0 above is a valid request for an empty selection.
    EXPECT_EQ(Select(999), 0);
    Check();
}

TEST_F(SelectionTest, TheParentMayReadTheControlFromItsNotifications) {
    MakeItems();
    std::wstring seen;
    parent->onNotify = [&](NMHDR* nm) {
        // Runs while Select is still in progress, so the item must already be readable at that
        // point.
        if (nm->code == TVN_SELCHANGEDW) seen = Text(Num(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem));
        return LRESULT{0};
    };
    ASSERT_EQ(Select(b), 1);
    EXPECT_EQ(seen, L"B");
}

TEST_F(SelectionTest, MultipleSelectionKeepsOrReplacesTheOthers) {
    Multi();
    MakeItems();
    Select(a);
    // With multiple selection a plain TVM_SELECTITEM adds to the selection: a keeps its bit and b
    // becomes the selected item, which gives a count of 2.
    Select(b);
    EXPECT_EQ(S().SelectedCount, 2u);
    EXPECT_TRUE(State(a) & TVIS_SELECTED);
    EXPECT_EQ(S().SelectedItem, b);
    Check();
    EXPECT_EQ(SelectWith(c, TLSEL_REPLACE | TVC_BYMOUSE), 1);
    EXPECT_EQ(S().SelectedCount, 1u);
    EXPECT_FALSE(State(a) & TVIS_SELECTED);
    EXPECT_FALSE(State(b) & TVIS_SELECTED);
    EXPECT_TRUE(State(c) & TVIS_SELECTED);
    // The reported action loses the selection flags.
    for (const Notification& n : parent->Of(TVN_SELCHANGEDW)) EXPECT_EQ(n.action & 0xC000, 0u);
    Check();
    // The replacement above already took the bit from a, so this toggles off an unselected item:
    // it answers 1 and the bit stays off.
    EXPECT_EQ(SelectWith(a, TLSEL_TOGGLEOFF), 1);
    EXPECT_FALSE(State(a) & TVIS_SELECTED);
    Check();
}

TEST_F(SelectionTest, MarkingItemsSelectsAllButLeavesTheSelectedItem) {
    EXPECT_EQ(Send(TLM_MARKITEMS, 1, reinterpret_cast<LPARAM>(TVI_ROOT)), 0);   // needs multiple selection
    Multi();
    MakeItems();
    const uint32_t child = Insert(a, L"child");
    const uint32_t grandchild = Insert(child, L"grandchild");
    ASSERT_EQ(Select(b), 1);
    // Marking from the root reaches every level: three top-level items, the child and the
    // grandchild make 5.
    EXPECT_EQ(Send(TLM_MARKITEMS, 1, reinterpret_cast<LPARAM>(TVI_ROOT)), 1);
    for (uint32_t n : {a, b, c, child, grandchild}) EXPECT_TRUE(State(n) & TVIS_SELECTED) << n;
    EXPECT_EQ(S().SelectedCount, 5u);
    // Deselecting from B on, without descendants: B is the selected item and keeps its bit.
    EXPECT_EQ(Send(TLM_MARKITEMS, 2, L(b)), 1);
    EXPECT_TRUE(State(b) & TVIS_SELECTED);
    EXPECT_FALSE(State(c) & TVIS_SELECTED);
    // Only items from b on are deselected, and a stands before b.
    EXPECT_TRUE(State(a) & TVIS_SELECTED);
    EXPECT_EQ(Send(TLM_MARKITEMS, 0, 999), 0);
    Check();
}

TEST_F(SelectionTest, TheCountStaysRightWhenTheParentDeletesAToggledItem) {
    Multi();
    MakeItems();
    Select(a);
    parent->onNotify = [&](NMHDR* nm) {
        const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
        // Deletes c from inside the notification about c, while TLM_MARKITEMS is still walking the
        // items.
        if (nm->code == TVN_SELCHANGEDW && Num(tv->itemNew.hItem) == c) ::SendMessageW(tree, TVM_DELETEITEM, 0, L(c));
        return LRESULT{0};
    };
    // Mode 0 toggles from b on. One item was selected, b and c are added and the deletion takes c
    // away again: 1 + 2 - 1 = 2 selected, with 2 items left.
    EXPECT_EQ(Send(TLM_MARKITEMS, 0, L(b)), 1);
    EXPECT_EQ(Send(TVM_GETCOUNT), 2);
    EXPECT_EQ(S().SelectedCount, 2u);
    Check();
}

TEST_F(SelectionTest, SingleExpandOpensTheNewBranchAndClosesTheOld) {
    Create(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
    const uint32_t p = Insert(0, L"P");
    const uint32_t p1 = Insert(p, L"P1");
    const uint32_t p11 = Insert(p1, L"P11");
    const uint32_t q = Insert(0, L"Q");
    const uint32_t q1 = Insert(q, L"Q1");
    EXPECT_EQ(Send(TLM_CHOOSECELL, 0, L(p1)), 1);   // expands P and P1
    EXPECT_TRUE(State(p) & TVIS_EXPANDED);
    EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
    // q1 lies in another branch, so both P and P1 close, and its parent Q opens to show it.
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(q1)), 1);
    EXPECT_FALSE(State(p) & TVIS_EXPANDED);
    EXPECT_FALSE(State(p1) & TVIS_EXPANDED);
    EXPECT_TRUE(State(q) & TVIS_EXPANDED);
    const auto single = parent->Of(TVN_SINGLEEXPAND);
    // One notification for each of the two selection changes; the second names the item left and
    // the item entered.
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[1].itemOld, p1);
    EXPECT_EQ(single[1].itemNew, q1);
    Check();
    // The parent's skip bits keep both branches as they are.
    parent->onNotify = [](NMHDR* nm) {
        return LRESULT{nm->code == TVN_SINGLEEXPAND ? TVNRET_SKIPOLD | TVNRET_SKIPNEW : 0};
    };
    // The selection still moves to p11, although its ancestor P stays collapsed; the skip bits
    // hold back only the expanding and collapsing.
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(p11)), 1);
    EXPECT_TRUE(State(q) & TVIS_EXPANDED);
    EXPECT_FALSE(State(p) & TVIS_EXPANDED);
    Check();
}

TEST_F(SelectionTest, ChooseCellTakesTheColumnOnlyWithCellSelection) {
    MakeItems();
    FakeColumns({100, 50, 50});
    // Without the cell style the column is ignored, not refused: the answer is 1 and the selected
    // column stays 0.
    EXPECT_EQ(Send(TLM_CHOOSECELL, 2, L(b)), 1);
    EXPECT_EQ(S().SelectedColumn, 0u);
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    EXPECT_EQ(Send(TLM_CHOOSECELL, 2, L(b)), 1);
    EXPECT_EQ(S().SelectedColumn, 2u);
    EXPECT_EQ(Send(TVM_GETNEXTITEM, TLGN_SELECTEDCOLUMN), 2);
    EXPECT_NE(CellOf(S(), b, 2), nullptr);
    // Three columns have the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(Send(TLM_CHOOSECELL, 3, L(b)), 0);
    Check();
}

TEST_F(SelectionTest, TheCaretMovesApartFromTheSelection) {
    MakeItems();
    FakeColumns({100, 50});
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    // Without multiple selection the caret is the selection.
    EXPECT_EQ(Send(TLM_MOVECARET, 0, L(b)), 1);
    EXPECT_EQ(S().SelectedItem, b);
    // Switched on midway, so that b remains selected while the caret goes elsewhere.
    Multi();
    EXPECT_EQ(Send(TLM_MOVECARET, 0, L(c)), 1);
    EXPECT_EQ(S().CaretItem, c);
    EXPECT_TRUE(S().ItemTables[0].Items[c]->Flags & kFlagCaret);
    EXPECT_EQ(S().SelectedItem, b);
    EXPECT_EQ(Send(TVM_GETNEXTITEM, TLGN_FOCUSITEM), c);
    // -1 keeps the item, the column moves (the cell has no record: no mark).
    EXPECT_EQ(Send(TLM_MOVECARET, 1, -1), 1);
    EXPECT_EQ(S().CaretColumn, 1u);
    EXPECT_FALSE(S().ItemTables[0].Items[c]->Flags & kFlagCaret);
    // A column beyond the columns is refused and changes nothing.
    EXPECT_EQ(Send(TLM_MOVECARET, 2, L(a)), 0);
    EXPECT_EQ(S().CaretItem, c);
    // The caret on a selected item makes it the selected item, quietly.
    parent->Clear();
    EXPECT_EQ(Send(TLM_MOVECARET, 0, L(b)), 1);
    EXPECT_EQ(S().SelectedItem, b);
    EXPECT_TRUE(parent->notifications.empty());
    // Item 0 removes the caret, unlike -1, which keeps the item.
    EXPECT_EQ(Send(TLM_MOVECARET, 0, 0), 1);
    EXPECT_EQ(S().CaretItem, 0u);
    Check();
}

TEST_F(SelectionTest, TheDropTarget) {
    MakeItems();
    EXPECT_EQ(Send(TLM_SETDROPTARGET, 0, L(b)), 1);
    EXPECT_EQ(Next(0, TVGN_DROPHILITE), b);
    EXPECT_TRUE(S().ItemTables[0].Items[b]->Flags & kFlagDropHilite);
    EXPECT_EQ(Send(TLM_SETDROPTARGET, 0, L(b)), 1);   // unchanged
    // The standard message and TLM_SETDROPTARGET set the same target, so the mark moves from b to
    // c and is not left on both.
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_DROPHILITE, L(c)), 1);
    EXPECT_FALSE(S().ItemTables[0].Items[b]->Flags & kFlagDropHilite);
    // Unlike a refused caret move, the answer 0 here comes with a change: c loses its mark.
    EXPECT_EQ(Send(TLM_SETDROPTARGET, 0, 0xFFFFFF), 0);   // beyond the items: removed
    EXPECT_EQ(Next(0, TVGN_DROPHILITE), 0u);
    EXPECT_FALSE(S().ItemTables[0].Items[c]->Flags & kFlagDropHilite);
}

TEST_F(SelectionTest, ShowSelectionAlwaysScrollsTheSelectionIntoView) {
    Create(TVS_HASBUTTONS | TVS_SHOWSELALWAYS);
    for (int k = 0; k < 40; ++k) Insert(0, L"row");
    SetClientRows(10);
    const uint32_t last = Next(0, TVGN_LASTVISIBLE);
    ASSERT_EQ(Select(last), 1);
    // The selected row is the last of 40 and 10 fit in the view, so 40 - 10 = 30 rows lie above
    // it.
    EXPECT_EQ(S().TopRow, 30);
}

}  // namespace
