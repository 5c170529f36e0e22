// Faults the random sequences found, each reduced to the few operations
// that show it.
#include "TreeListTestSupport.h"

namespace tltest {
namespace {

class TreeListRegression : public TreeListFixture {
protected:
    // Cell selection on, two columns and one item, which is returned.
    uint32_t TwoColumnsAndAnItem() {
        Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
        TLCOLINFOW column = {};
        column.mask = TLCI_TEXT | TLCI_WIDTH;
        column.pszText = const_cast<LPWSTR>(L"c");
        column.cx = 80;
        for (int k = 0; k < 2; ++k) EXPECT_EQ(Send(TLM_ADDCOLUMNW, k, reinterpret_cast<LPARAM>(&column)), k);
        return Insert(0, L"item");
    }
};

// What the sort comparison below does besides comparing.
HWND s_sortTree;
uint32_t s_sortParent;
void (*s_sortCallBack)(HWND tree, uint32_t parentItem);

int CALLBACK CompareDescendingAndCallBack(LPARAM a, LPARAM b, LPARAM) {
    s_sortCallBack(s_sortTree, s_sortParent);
    return a < b ? 1 : a > b ? -1 : 0;
}

// While a sort compares with the lock let go, the parent's comparison may
// ask for deletions through other messages than TVM_DELETEITEM; the items
// being sorted must survive them.
TEST_F(TreeListRegression, DeletionsFromInsideASortComparisonAreRefused) {
    struct Case {
        const char* name;
        void (*callBack)(HWND tree, uint32_t parentItem);
    };
    static const Case kCases[] = {
        {"collapse-reset of the sorted parent",
         [](HWND tree, uint32_t parentItem) {
             ::SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, L(parentItem));
         }},
        {"insert mark moved away from a sorted child",
         [](HWND tree, uint32_t) { ::SendMessageW(tree, TVM_SETINSERTMARK, 0, 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Create();
        const uint32_t top = Insert(0, L"top");
        const std::vector<uint32_t> children = InsertChildren(top, 6);
        ASSERT_TRUE(Expand(top));
        // The insert mark is one of the children being sorted.
        const auto mark = static_cast<uint32_t>(Send(TVM_SETINSERTMARK, 0, L(children[2])));
        ASSERT_NE(mark, 0u);

        s_sortTree = tree;
        s_sortParent = top;
        s_sortCallBack = c.callBack;
        TVSORTCB sort = {H(top), CompareDescendingAndCallBack, 0};
        EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)), 1);
        Check();
        EXPECT_EQ(Children(top).size(), 7u);
        EXPECT_EQ(Send(TVM_GETCOUNT), 8);
    }
}

// Collapsing a branch that holds the selection moves the selection up to
// the collapsed item; a parent that deletes that item from the selection
// notification must not leave the collapse reporting success.
TEST_F(TreeListRegression, ItemDeletedWhileTheSelectionMovesUpOnCollapse) {
    const uint32_t top = Insert(0, L"top");
    const uint32_t child = Insert(top, L"child");
    ASSERT_TRUE(Expand(top));
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(child)), 1);
    parent->onNotify = [this, top](NMHDR* nm) {
        const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
        if (nm->code == TVN_SELCHANGEDW && Num(tv->itemNew.hItem) == top) Send(TVM_DELETEITEM, 0, L(top));
        return LRESULT{0};
    };
    TVITEMW tv = {};
    tv.mask = TVIF_STATE | TVIF_TEXT;
    tv.hItem = H(top);
    tv.pszText = const_cast<LPWSTR>(L"renamed");
    tv.stateMask = TVIS_EXPANDED;
    EXPECT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 0);
    Check();
    EXPECT_EQ(Send(TVM_GETCOUNT), 0);
}

// Scrolling a hidden selection into view expands its ancestors from the
// nearest one up; none of these expansions may move the selection.
TEST_F(TreeListRegression, ExpandingTheAncestorsOfAHiddenSelectionKeepsIt) {
    Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
    const uint32_t top = Insert(0, L"top");
    const uint32_t middle = Insert(top, L"middle");
    const uint32_t bottom = Insert(middle, L"bottom");
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(bottom)), 1);
    EXPECT_EQ(Next(0, TVGN_CARET), bottom);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{top, middle, bottom}));
    Check();
}

// Setting the selected and expanded bits at once: the parent's answer to
// the selection rebuilds rows, then refuses the expansion; the rows must
// still follow the expanded bits.
TEST_F(TreeListRegression, RowsRebuiltFromTheSelectionWhileTheExpandedBitIsSet) {
    const uint32_t top = Insert(0, L"top");
    Insert(top, L"child");
    uint32_t added = 0;
    parent->onNotify = [this, &added](NMHDR* nm) {
        if (nm->code == TVN_SELCHANGEDW && !added) added = Insert(0, L"added");
        return LRESULT{nm->code == TVN_ITEMEXPANDINGW ? 1 : 0};
    };
    TVITEMW tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = H(top);
    tv.state = tv.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    EXPECT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 0);
    Check();
    EXPECT_EQ(State(top) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{top, added}));
}

// Removing the column of the selected cell moves the selection to column
// 0; a parent that refuses that change must not keep it in a column that
// no longer exists.
TEST_F(TreeListRegression, RemovingTheSelectedColumnWhenTheParentRefusesTheMove) {
    const uint32_t item = TwoColumnsAndAnItem();
    ASSERT_EQ(Send(TLM_CHOOSECELL, 1, L(item)), 1);
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == TVN_SELCHANGINGW ? 1 : 0}; };
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 1), 1);
    EXPECT_EQ(Next(0, TLGN_SELECTEDCOLUMN), 0u);
    EXPECT_EQ(Next(0, TVGN_CARET), item);
    Check();
}

// A parent that removes the column being selected from its
// selection-changing notification makes the selection fail.
TEST_F(TreeListRegression, SelectingACellWhoseColumnTheParentRemoves) {
    const uint32_t item = TwoColumnsAndAnItem();
    parent->onNotify = [this](NMHDR* nm) {
        if (nm->code == TVN_SELCHANGINGW) Send(TLM_REMOVECOLUMN, 1);
        return LRESULT{0};
    };
    EXPECT_EQ(Send(TLM_CHOOSECELL, 1, L(item)), 0);
    Check();
}

}  // namespace
}  // namespace tltest
