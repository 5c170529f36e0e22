// Hidden and greyed items: rows, scrolling, hit testing, selection, the
// filter callback and the bits' separation from the callers' states.
#include "TreeListTestSupport.h"

#include <cstring>
#include <set>

using namespace tltest;

namespace {

class HidingTest : public TreeListFixture {
protected:
    // A (children A1, A2 (child A2x)), B, C (child C1); A, A2 and C expanded.
    void MakeTree() {
        a = Insert(0, L"A");
        a1 = Insert(a, L"A1");
        a2 = Insert(a, L"A2");
        a2x = Insert(a2, L"A2x");
        b = Insert(0, L"B");
        c = Insert(0, L"C");
        c1 = Insert(c, L"C1");
        Expand(a);
        Expand(a2);
        Expand(c);
        parent->Clear();
    }
    LRESULT SetView(uint32_t n, UINT bits) const { return Send(TLM_SETITEMVIEW, bits, L(n)); }
    LRESULT View(uint32_t n) const { return Send(TLM_GETITEMVIEW, 0, L(n)); }
    LRESULT Filter(PFNTLFILTER function, LPARAM param) const {
        TLFILTER filter = {function, param};
        return Send(TLM_FILTERITEMS, 0, reinterpret_cast<LPARAM>(&filter));
    }
    uint32_t HitItem(int x, int y) const {
        TVHITTESTINFO hit = {};
        hit.pt = {x, y};
        return Num(reinterpret_cast<HTREEITEM>(Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
    }
    uint32_t a = 0, a1 = 0, a2 = 0, a2x = 0, b = 0, c = 0, c1 = 0;
};

// The filter of the tests: lParam points at a set of the items to hide;
// every other item is greyed when its number is even.
UINT CALLBACK HideListed(HWND, HTREEITEM item, LPARAM, LPARAM filterParam) {
    const auto* hidden = reinterpret_cast<const std::set<uint32_t>*>(filterParam);
    const uint32_t n = Num(item);
    if (hidden->count(n)) return TLIV_HIDDEN;
    return n % 2 == 0 ? TLIV_GREYED : 0;
}

}  // namespace

TEST_F(HidingTest, AHiddenItemAndItsSubtreeLoseTheirRowsAndGetThemBack) {
    MakeTree();
    ASSERT_EQ(Rows(), (std::vector<uint32_t>{a, a1, a2, a2x, b, c, c1}));
    struct Case { uint32_t* item; std::vector<uint32_t*> rows; };
    const Case cases[] = {
        {&a2, {&a, &a1, &b, &c, &c1}},     // a middle item with its child
        {&a, {&b, &c, &c1}},               // the first top-level item
        {&c1, {&a, &a1, &a2, &a2x, &b, &c}},  // the last row
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(*k.item);
        EXPECT_EQ(SetView(*k.item, TLIV_HIDDEN), 0);
        std::vector<uint32_t> expected;
        for (uint32_t* p : k.rows) expected.push_back(*p);
        EXPECT_EQ(Rows(), expected);
        EXPECT_EQ(Send(TLM_GETROWTOTAL), static_cast<LRESULT>(expected.size()));
        EXPECT_EQ(Send(TLM_ITEMTOROW, 0, L(*k.item)), -1);
        EXPECT_EQ(View(*k.item), TLIV_HIDDEN);
        Check();
        EXPECT_EQ(SetView(*k.item, 0), TLIV_HIDDEN);
        EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, a2, a2x, b, c, c1}));
        Check();
    }
    // Hidden items stay items: the tree walk by item still reaches them.
    SetView(a2, TLIV_HIDDEN);
    EXPECT_EQ(Next(a1, TVGN_NEXT), a2);
    EXPECT_EQ(Next(a2, TVGN_CHILD), a2x);
    EXPECT_EQ(Next(a1, TVGN_NEXTVISIBLE), b);
    EXPECT_EQ(Send(TVM_GETCOUNT), 7);
    // No expansion brings back the rows of a hidden subtree.
    Expand(a, TVE_COLLAPSE);
    Expand(a);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, b, c, c1}));
    Check();
}

TEST_F(HidingTest, ItemsInsertedAroundHiddenOnesGetTheirRows) {
    MakeTree();
    SetView(a2, TLIV_HIDDEN);
    const uint32_t after = Insert(a, L"A3");                 // after the hidden A2
    const uint32_t under = Insert(a2, L"A2y");               // under the hidden A2
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, after, b, c, c1}));
    EXPECT_EQ(Send(TLM_ITEMTOROW, 0, L(under)), -1);
    Check();
    SetView(a2, 0);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, a2, a2x, under, after, b, c, c1}));
    // Deleting the item before a hidden one keeps the rows in order.
    SetView(b, TLIV_HIDDEN);
    Send(TVM_DELETEITEM, 0, L(a));
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{c, c1}));
    Check();
}

TEST_F(HidingTest, BadItemsAndTheCallersStateCannotReachTheBits) {
    MakeTree();
    EXPECT_EQ(SetView(0, TLIV_HIDDEN), -1);
    EXPECT_EQ(SetView(999, TLIV_HIDDEN), -1);
    EXPECT_EQ(View(0), -1);
    // Unknown bits are dropped.
    EXPECT_EQ(SetView(b, 0xFFFFFFFF), 0);
    EXPECT_EQ(View(b), TLIV_HIDDEN | TLIV_GREYED);
    // The item's state shows none of the control's own bits, and a state
    // set with every mask bit neither shows nor clears them.
    EXPECT_EQ(State(b) & 0xFFFF0000u, 0u);
    TVITEMW tv = {};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = H(b);
    tv.stateMask = 0xFFFFFFFF;
    tv.state = TVIS_BOLD;
    EXPECT_TRUE(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
    EXPECT_EQ(View(b), TLIV_HIDDEN | TLIV_GREYED);
    tv.state = TVIS_EXPANDED | 0x00010000;
    tv.hItem = H(c);
    Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    EXPECT_EQ(View(c), 0);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, a2, a2x, c, c1}));
    Check();
}

TEST_F(HidingTest, ScrollRangeAndHitTestingFollowTheShownRows) {
    for (int k = 0; k < 40; ++k) Insert(0, (L"r" + std::to_wstring(k)).c_str());
    SetClientRows(10);
    SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE};
    ::GetScrollInfo(tree, SB_VERT, &si);
    const int fullRange = si.nMax;
    // Scrolled to the end, hiding rows pulls the top back into range.
    Send(WM_VSCROLL, SB_BOTTOM);
    for (uint32_t n = 1; n <= 35; ++n) SetView(n, TLIV_HIDDEN);
    ::GetScrollInfo(tree, SB_VERT, &si);
    EXPECT_EQ(si.nMax, fullRange - 35);
    EXPECT_EQ(S().TopRow, 0);
    Check();
    // The first row now shows item 36; a hidden item is never hit.
    const int y = S().HeaderHeight + S().ItemHeight / 2;
    EXPECT_EQ(HitItem(10, y), 36u);
    RECT rc = {};
    const HTREEITEM first = H(1);
    std::memcpy(&rc, &first, sizeof(first));
    EXPECT_FALSE(Send(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc)));
}

TEST_F(HidingTest, EnsureVisibleExpandsNothingForAHiddenItem) {
    MakeTree();
    Expand(a, TVE_COLLAPSE);
    SetView(a2, TLIV_HIDDEN);
    parent->Clear();
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(a2x)), 0);
    EXPECT_FALSE(State(a) & TVIS_EXPANDED);
    EXPECT_TRUE(parent->Of(TVN_ITEMEXPANDINGW).empty());
    // An item beside the hidden one is reached as before.
    EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, L(a1)), 0);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, b, c, c1}));
    Check();
}

TEST_F(HidingTest, TheSelectionMovesOffAHiddenRowAsOffACollapsedOne) {
    MakeTree();
    struct Case { uint32_t* selected; uint32_t* hidden; uint32_t* expected; };
    const Case cases[] = {
        {&a2x, &a2x, &a2},   // to the parent, as a collapse does
        {&a2x, &a2, &a},     // past a hidden ancestor
        {&b, &b, &c},        // a top-level item: the row that took its place
        {&c1, &c, &b},       // ... or the last row
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(*k.selected);
        Send(TVM_SELECTITEM, TVGN_CARET, L(*k.selected));
        parent->Clear();
        SetView(*k.hidden, TLIV_HIDDEN);
        EXPECT_EQ(Next(0, TVGN_CARET), *k.expected);
        const auto changed = parent->Of(TVN_SELCHANGEDW);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].itemOld, *k.selected);
        EXPECT_EQ(changed[0].itemNew, *k.expected);
        Check();
        SetView(*k.hidden, 0);
    }
    // A selection already without a row (inside a collapsed item) stays.
    Send(TVM_SELECTITEM, TVGN_CARET, L(a2x));
    Expand(a2, TVE_COLLAPSE);
    Send(TVM_SELECTITEM, TVGN_CARET, L(a2x));
    SetView(a2x, TLIV_HIDDEN);
    EXPECT_EQ(Next(0, TVGN_CARET), a2x);
    // With every row hidden nothing stays selected.
    Send(TVM_SELECTITEM, TVGN_CARET, L(b));
    for (uint32_t n : {a, b, c}) SetView(n, TLIV_HIDDEN);
    EXPECT_EQ(Next(0, TVGN_CARET), 0u);
    EXPECT_EQ(Send(TLM_GETROWTOTAL), 0);
    Check();
}

TEST_F(HidingTest, AFilterSetsEveryItemsBitsAndBuildsTheRowsOnce) {
    MakeTree();
    Expand(c, TVE_COLLAPSE);   // the filter reaches collapsed items too
    const std::set<uint32_t> hidden = {a1, a2, c1};
    EXPECT_EQ(Filter(HideListed, reinterpret_cast<LPARAM>(&hidden)), 3);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, b, c}));
    for (uint32_t n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const LRESULT expected = hidden.count(n) ? TLIV_HIDDEN : n % 2 == 0 ? TLIV_GREYED : 0;
        EXPECT_EQ(View(n), expected);
    }
    Check();
    // A null filter clears every bit and gives back every row.
    EXPECT_EQ(Send(TLM_FILTERITEMS), 6);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{a, a1, a2, a2x, b, c}));
    for (uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(View(n), 0);
    Check();
}

// A filter that tries to delete each item it is asked about and counts the
// calls and the control's answers.
struct Probe {
    HWND tree;
    int calls;
    LRESULT deleted;
};
UINT CALLBACK DeletingFilter(HWND, HTREEITEM item, LPARAM, LPARAM p) {
    auto* probe = reinterpret_cast<Probe*>(p);
    ++probe->calls;
    probe->deleted |= ::SendMessageW(probe->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    return TLIV_HIDDEN;
}

TEST_F(HidingTest, AFilterThatCallsTheControlIsRefusedAndTheWalkGoesOn) {
    MakeTree();
    Probe probe = {tree, 0, 0};
    EXPECT_EQ(Filter(DeletingFilter, reinterpret_cast<LPARAM>(&probe)), 0);
    EXPECT_EQ(probe.calls, 7);
    EXPECT_EQ(probe.deleted, 0);
    EXPECT_EQ(Send(TVM_GETCOUNT), 7);
    Check();
}
