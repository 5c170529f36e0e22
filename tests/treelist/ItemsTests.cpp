// Items: insertion and placement, deletion, reading and changing items and
// cells, the insert mark, cell colours, caller data, and a parent that
// changes the tree from inside notifications.
#include "TreeListTestSupport.h"

#include <string>

using namespace tltest;

namespace {

// Fixture for trees of plain items. Tests keep items by number, where 0 means none or a refused
// insertion, and turn a number into a handle with H or L. Rec looks straight into the control's
// records, so a test can compare what a message answers with what is stored.
class ItemsTest : public TreeListFixture {
protected:
    // P with children A, B, C; Q with child X.
    void MakeFamily() {
        // Six items, added at the end of their parent, so the counts expected later start from 6.
        // Nothing is expanded here: a test that needs rows for A, B and C has to call Expand(p)
        // itself.
        p = Insert(0, L"P");
        a = Insert(p, L"A");
        b = Insert(p, L"B");
        c = Insert(p, L"C");
        q = Insert(0, L"Q");
        x = Insert(q, L"X");
    }
    // The parent is given as a raw handle and overwrites the one Insertion filled in, so that
    // placement codes and handles of missing items can be passed as well as real parents. Returns
    // the new number, or 0 when the control refuses.
    uint32_t InsertUnder(HTREEITEM parentHandle, HTREEITEM after, LPCWSTR text = L"N") {
        TVINSERTSTRUCTW insert = Insertion(0, after, TVIF_TEXT);
        insert.hParent = parentHandle;
        insert.item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(insert);
    }
    // The structure is taken by value, so a test can change one field and send it again; pszText
    // still points at the caller's text.
    LRESULT SetItem(TVITEMW tv) { return Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)); }
    // Dereferences the table entry without a check, so the number must belong to a living item.
    // The reference must not be kept across a deletion of that item.
    TreeListItem& Rec(uint32_t n) { return *S().ItemTables[0].Items[n]; }

    uint32_t p = 0, a = 0, b = 0, c = 0, q = 0, x = 0;
};

// Going through LONG makes the value negative before it is widened: 0xFFFF0001 becomes
// 0xFFFFFFFFFFFF0001 in a 64-bit build, which equals TVI_FIRST. Widening it unsigned would leave
// the upper half zero and match no code.
HTREEITEM Code(ULONG_PTR value32) {
    // A 32-bit code as a 64-bit caller passes it: sign-extended.
    return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(value32))));
}

TEST_F(ItemsTest, EveryPlacementCodePutsTheItemWhereItBelongs) {
    // Names for the table below, since the numbers exist only after MakeFamily. N is the new item
    // in expectedOrder, but a mere filler in afterItem when a code is given. X is the child of Q
    // in afterItem, but stands for Q itself in expectedOrder.
    enum Who { P, A, B, C, X, N, Root };
    const struct {
        const char* name;
        Who parentOf;          // hParent
        ULONG_PTR after;       // a 32-bit code, or 0 with afterItem
        Who afterItem;         // used when after == 0
        Who expectedParent;
        std::vector<Who> expectedOrder;   // the children of expectedParent
    } cases[] = {
        {"TVI_FIRST", P, 0xFFFF0001, N, P, {N, A, B, C}},
        {"TVI_LAST", P, 0xFFFF0002, N, P, {A, B, C, N}},
        {"after B", P, 0, B, P, {A, B, N, C}},
        {"after an item of another parent", P, 0, X, P, {A, B, C, N}},
        {"unknown code 0xFFFF0004", P, 0xFFFF0004, N, P, {A, B, C, N}},
        {"TLI_INDEX 0", P, 0xFFE00000, N, P, {N, A, B, C}},
        {"TLI_INDEX 2", P, 0xFFE00002, N, P, {A, B, N, C}},
        {"TLI_INDEX 9", P, 0xFFE00009, N, P, {A, B, C, N}},
        {"TVI_ROOT with a parent", P, 0xFFFF0000, N, Root, {P, X /* Q */, N}},
        {"TLI_AFTERPARENT", B, 0xFFFF0005, N, P, {A, B, N, C}},
        {"TLI_BEFOREPARENT", B, 0xFFFF0006, N, P, {A, N, B, C}},
        {"TLI_AFTERPARENT without parent", Root, 0xFFFF0005, N, Root, {P, X, N}},
        {"TLI_BEFOREPARENT without parent", Root, 0xFFFF0006, N, Root, {N, P, X}},
    };
    // Each case gets a new control and a new family, so an item placed by one case cannot shift
    // the order expected by the next.
    for (const auto& t : cases) {
        Create();
        MakeFamily();
        // Reads the members when called, so it gives the numbers of the current family. Root and N
        // fall to the default and give 0; N is replaced by the real number where the expected
        // order is built.
        auto number = [&](Who w) -> uint32_t {
            switch (w) {
                case P: return p;
                case A: return a;
                case B: return b;
                case C: return c;
                case X: return q;   // at the top level, X stands for Q
                default: return 0;
            }
        };
        const HTREEITEM parentHandle = t.parentOf == Root ? TVI_ROOT : H(number(t.parentOf));
        // X is looked up directly because number(X) would give Q. With Q the case of a foreign
        // sibling would name a top-level item instead of a child of another parent.
        const HTREEITEM after = t.after ? Code(t.after) : H(t.afterItem == X ? x : number(t.afterItem));
        const uint32_t n = InsertUnder(parentHandle, after);
        ASSERT_NE(n, 0u) << t.name;
        std::vector<uint32_t> expected;
        for (Who w : t.expectedOrder) expected.push_back(w == N ? n : number(w));
        EXPECT_EQ(Children(t.expectedParent == Root ? 0 : number(t.expectedParent)), expected) << t.name;
        // The expected parent is either the root or P, itself a top-level item, so the only
        // possible levels are 0 and 1.
        EXPECT_EQ(Rec(n).Level, t.expectedParent == Root ? 0u : 1u) << t.name;
        Check();
    }
}

// Three insertions name the same hParent, but the first two codes put the item elsewhere: TVI_ROOT
// at the top level, 0xFFFF0005 beside the leaf. Setting the flag from hParent alone would give the
// leaf a child it does not have.
TEST_F(ItemsTest, OnlyTheRealParentGainsTheChildrenFlag) {
    MakeFamily();
    const uint32_t leaf = a;
    InsertUnder(H(leaf), TVI_ROOT);
    EXPECT_FALSE(Rec(leaf).Flags & kFlagHasChildren);
    InsertUnder(H(leaf), Code(0xFFFF0005));
    EXPECT_FALSE(Rec(leaf).Flags & kFlagHasChildren);
    InsertUnder(H(leaf), TVI_LAST);
    EXPECT_TRUE(Rec(leaf).Flags & kFlagHasChildren);
    Check();
}

// Folding puts b between A and C, where plain code order would put it after C. The new a equals A
// once folded and lands before it, so an equal text goes in front of the one already there.
TEST_F(ItemsTest, SortedInsertionFoldsOnlyAsciiLetters) {
    Insert(0, L"A");
    Insert(0, L"C");
    const uint32_t lowerB = InsertUnder(TVI_ROOT, TVI_SORT, L"b");
    const uint32_t lowerA = InsertUnder(TVI_ROOT, TVI_SORT, L"a");
    const uint32_t last = InsertUnder(TVI_ROOT, TVI_SORT, L"\u00C4");   // beyond ASCII: after every letter
    std::vector<std::wstring> texts;
    for (uint32_t n : Children(0)) texts.push_back(Text(n));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"A", L"b", L"C", L"\u00C4"}));
    // The product is 0 as soon as one of the three insertions was refused; the numbers are far too
    // small for it to wrap around to 0.
    EXPECT_NE(lowerB * lowerA * last, 0u);
    Check();
}

// The stored items have no text of their own, so each comparison needs an answer from the parent.
// The item with 3 lands between cb2 and cb4; the plain cb35 is longer than cb3 and its first digit
// is below 4, so it lands between those two.
TEST_F(ItemsTest, SortedInsertionAsksForCallbackTexts) {
    AnswerTextsWith([](LPARAM param) { return L"cb" + std::to_wstring(param); });
    const uint32_t two = InsertCallback(2);
    const uint32_t four = InsertCallback(4);
    const uint32_t three = InsertCallback(3, 0, TVI_SORT);
    const uint32_t plain = InsertUnder(TVI_ROOT, TVI_SORT, L"cb35");
    EXPECT_EQ(Children(0), (std::vector<uint32_t>{two, three, plain, four}));
    const auto requests = parent->Of(TVN_GETDISPINFOW);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].maskNew & TVIF_TEXT, static_cast<UINT>(TVIF_TEXT));
    // Busy has to be back at 0 after the comparisons, or later insertions and deletions would be
    // refused.
    EXPECT_EQ(S().Busy, 0);
    Check();
}

TEST_F(ItemsTest, ASortedInsertionIntoAnEmptyListAsksNothing) {
    // Nothing to compare with: the parent is not asked (while it would be,
    // no item would exist yet and the caller data size could change).
    LRESULT resized = 0;
    // The handler tries to change the data size if it is ever asked for a text. Resized keeps its
    // 0 only when no request arrives or the control refuses the change; the empty request list
    // below tells the two apart.
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == TVN_GETDISPINFOW) resized = ::SendMessageW(tree, TLM_SETEXTRASIZE, 0, 64);
        return LRESULT{0};
    };
    const uint32_t n = InsertCallback(1, 0, TVI_SORT);
    EXPECT_NE(n, 0u);
    EXPECT_TRUE(parent->Of(TVN_GETDISPINFOW).empty());
    EXPECT_EQ(resized, 0);
    Check();
}

// A positive result sends the new item behind the one it is compared with: for a new 4 against a
// stored 3 the result is 1. Swapping the operands would give descending order.
int CALLBACK ByParam(HWND, HTREEITEM, LPCWSTR, LPCWSTR, LPARAM probeParam, LPARAM newParam) {
    return static_cast<int>(newParam - probeParam);
}

TEST_F(ItemsTest, SortedInsertionByTheCallersFunction) {
    std::vector<uint32_t> byParam(6);
    // The values arrive out of order, and each number is stored at the index of its value. The
    // vector therefore lists the items by rising value, which is the order the children must have.
    for (int param : {3, 1, 5, 0, 4, 2}) {
        TVINSERTSTRUCTW insert = Insertion(0, Code(0xFFFF0007), TVIF_PARAM);
        insert.item.lParam = param;
        // With code 0xFFFF0007 the hItem field of the new item carries the address of the
        // comparison function, not a handle.
        insert.item.hItem = reinterpret_cast<HTREEITEM>(&ByParam);
        byParam[param] = InsertItem(insert);
        ASSERT_NE(byParam[param], 0u);
    }
    EXPECT_EQ(Children(0), byParam);
    // Without a function the insertion fails.
    EXPECT_EQ(InsertItem(Insertion(0, Code(0xFFFF0007))), 0u);
    Check();
}

TEST_F(ItemsTest, InsertionIsRefusedForABadParentOrWhileBusy) {
    MakeFamily();
    EXPECT_EQ(InsertUnder(H(999), TVI_LAST), 0u);
    // 0xFFFF0003 is TVI_SORT, valid as a place to insert after but not as a parent.
    EXPECT_EQ(InsertUnder(Code(0xFFFF0003), TVI_LAST), 0u);
    // Setting Busy by hand puts the control in the state it has during comparisons, without
    // needing a callback. It must be cleared again before the count and the final check.
    S().Busy = 1;
    EXPECT_EQ(InsertUnder(TVI_ROOT, TVI_LAST), 0u);
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, L(a)), 0);
    S().Busy = 0;
    EXPECT_EQ(Send(TVM_GETCOUNT), 6);
    Check();
}

TEST_F(ItemsTest, NewItemsStartWithTheirDefaults) {
    Create(TVS_HASBUTTONS | TVS_CHECKBOXES | TVS_SINGLEEXPAND);
    TVINSERTSTRUCTW insert = Insertion();
    const uint32_t plain = InsertItem(insert);
    // 0x1000 is state image 1 shifted left by 12 bits, and 0x40 is TVIS_EXPANDEDONCE.
    EXPECT_EQ(Rec(plain).State, 0x1040u);   // unchecked state image, expanded once
    EXPECT_EQ(Rec(plain).Flags, kFlagChildrenAuto);
    EXPECT_EQ(Text(plain), L"");
    insert.item.mask = TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.state = TVIS_EXPANDED | TVIS_BOLD;
    // The mask covers only the low byte, yet the state image is absent from the expected result
    // 0x50: a state given by the caller takes the place of the default one.
    insert.item.stateMask = 0xFF;
    insert.item.cChildren = I_CHILDRENCALLBACK;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = 3;
    const uint32_t other = InsertItem(insert);
    // Asking for TVIS_EXPANDED leaves only the expanded-once bit. The children callback also
    // switches off the automatic children flag, which is why Flags ends at 0.
    EXPECT_EQ(Rec(other).State, static_cast<UINT>(TVIS_BOLD | TVIS_EXPANDEDONCE));   // no expansion under single-expand
    EXPECT_EQ(Rec(other).Callbacks, kCallbackChildren | kCallbackImage);
    EXPECT_EQ(Rec(other).Flags, 0);
    Check();
}

TEST_F(ItemsTest, InsertingASelectedItemSelectsIt) {
    TVINSERTSTRUCTW insert = Insertion(0, TVI_LAST, TVIF_STATE);
    insert.item.state = insert.item.stateMask = TVIS_SELECTED;
    const uint32_t first = InsertItem(insert);
    // The second insertion takes the selection from the first item. The count must stay at 1, and
    // the two insertions must give one change notification each.
    const uint32_t second = InsertItem(insert);
    EXPECT_EQ(S().SelectedItem, second);
    EXPECT_EQ(S().SelectedCount, 1u);
    EXPECT_FALSE(State(first) & TVIS_SELECTED);
    EXPECT_EQ(parent->Of(TVN_SELCHANGEDW).size(), 2u);
    Check();
}

TEST_F(ItemsTest, TheFirstChildOfACollapsedItemAddsNoRows) {
    const uint32_t top = Insert(0, L"top");
    const uint32_t child = Insert(top, L"child");
    EXPECT_TRUE(Rec(top).Flags & kFlagHasChildren);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{top}));
    EXPECT_EQ(Rec(child).Row, 0u);
    Check();
}

TEST_F(ItemsTest, DeletingTheSelectedItemAnnouncesTheSelectionFirst) {
    MakeFamily();
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(b)), 1);
    // Drops the notifications of the selection above, so that the list compared below holds only
    // those of the deletion.
    parent->Clear();
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(b)), 1);
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGEDW, TVN_DELETEITEMW}));
    const Notification& changed = parent->notifications[0];
    EXPECT_EQ(changed.itemOld, b);
    // The item still exists while the change is announced, but its old state must already show it
    // unselected.
    EXPECT_FALSE(changed.stateOld & TVIS_SELECTED);
    EXPECT_EQ(changed.itemNew, 0u);
    EXPECT_EQ(parent->notifications[1].itemOld, b);
    EXPECT_EQ(parent->notifications[1].maskNew, 0u);
    EXPECT_EQ(Send(TVM_GETNEXTITEM, TVGN_CARET), 0);
    EXPECT_EQ(S().SelectedCount, 0u);
    Check();
}

TEST_F(ItemsTest, ASubtreeIsDeletedBottomUpLastChildFirst) {
    MakeFamily();
    const uint32_t g = Insert(c, L"G");
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(p)), 1);
    std::vector<uint32_t> order;
    for (const Notification& n : parent->Of(TVN_DELETEITEMW)) order.push_back(n.itemOld);
    // An item is announced only after its descendants, so the parent can still use a parent item
    // when it hears about the child. G goes before C, and P last; of the 7 items Q and X remain.
    EXPECT_EQ(order, (std::vector<uint32_t>{g, c, b, a, p}));
    EXPECT_EQ(Send(TVM_GETCOUNT), 2);
    Check();
}

TEST_F(ItemsTest, DeletingChildrenOnly) {
    MakeFamily();
    Expand(p);
    // With wParam 0x88 the named item stays and only its children go. An item without children
    // gives 0, and the count shows that A was not deleted instead.
    EXPECT_EQ(Send(TVM_DELETEITEM, 0x88, L(a)), 0);   // no children
    EXPECT_EQ(Send(TVM_GETCOUNT), 6);
    EXPECT_EQ(Send(TVM_DELETEITEM, 0x88, L(p)), 1);
    EXPECT_TRUE(Children(p).empty());
    EXPECT_FALSE(Rec(p).Flags & kFlagHasChildren);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{p, q}));
    Check();
}

TEST_F(ItemsTest, DeletingEverything) {
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)), 0);   // nothing to delete
    MakeFamily();
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, 0), 1);   // 0 stands for the root while items exist
    EXPECT_EQ(Send(TVM_GETCOUNT), 0);
    EXPECT_EQ(Send(TLM_GETROWTOTAL), 0);
    Check();
}

TEST_F(ItemsTest, DeletingAFirstChildWithLaterSiblingsRebuildsTheRows) {
    MakeFamily();
    // P must be expanded so that the deleted children own rows; otherwise the deletions would
    // leave the row list unchanged except for P.
    Expand(p);
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(a)), 1);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{p, b, c, q}));
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(p)), 1);   // a first top-level item with a later sibling
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{q}));
    Check();
}

TEST_F(ItemsTest, DeletionForgetsEveryReferenceToTheItem) {
    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_MULTISELECT, TVS_EX_MULTISELECT);
    MakeFamily();
    Expand(p);
    // The anchor fields are written directly, while the caret and the drop target are set through
    // messages. Any of them left unchanged by the deletion would keep naming an item that is gone.
    S().AnchorItem = b;
    S().CtrlAnchor = 1;
    ASSERT_EQ(Send(TLM_MOVECARET, 0, L(b)), 1);
    ASSERT_EQ(Send(TLM_SETDROPTARGET, 0, L(b)), 1);
    EXPECT_EQ(S().CaretItem, b);
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(b)), 1);
    EXPECT_EQ(S().CaretItem, 0u);
    EXPECT_EQ(S().AnchorItem, 0u);
    EXPECT_EQ(S().CtrlAnchor, 0);
    EXPECT_EQ(S().DropHiliteItem, 0u);
    Check();
}

TEST_F(ItemsTest, GetItemCopiesAsMuchTextAsFits) {
    const uint32_t n = Insert(0, L"abcdef");
    // The capacity includes the terminator: 4 leaves room for abc and the zero, 7 is just enough
    // for the six letters, and 1 holds only the zero.
    const struct {
        int capacity;
        std::wstring expected;
    } cases[] = {{4, L"abc"}, {7, L"abcdef"}, {50, L"abcdef"}, {1, L""}};
    for (const auto& t : cases) {
        wchar_t buffer[100];
        // The filler shows writes beyond the stated capacity: the element at index capacity is the
        // first one the control must not touch. It exists even for 50, as the array has 100
        // elements.
        std::fill(std::begin(buffer), std::end(buffer), L'?');
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = H(n);
        tv.pszText = buffer;
        tv.cchTextMax = t.capacity;
        ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
        EXPECT_EQ(std::wstring(buffer), t.expected) << t.capacity;
        EXPECT_EQ(buffer[t.capacity], L'?') << "wrote past the buffer, capacity " << t.capacity;
    }
    wchar_t untouched[2] = {L'?', 0};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = H(n);
    tv.pszText = untouched;
    // With no room at all not even a terminator is written, yet the message still succeeds because
    // the item exists.
    tv.cchTextMax = 0;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(untouched[0], L'?');
    tv.hItem = H(77);
    EXPECT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 0);
}

TEST_F(ItemsTest, SetItemKeepsTheCallbacksOfOtherFields) {
    TVINSERTSTRUCTW insert = Insertion(0, TVI_LAST, TVIF_SELECTEDIMAGE | TVIF_IMAGE);
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.iImage = I_IMAGECALLBACK;
    const uint32_t n = InsertItem(insert);
    TVITEMW tv = {};
    // Only the image is given a fixed value, so only its callback bit may be cleared. Clearing the
    // whole callback byte would lose the selected image's callback.
    tv.mask = TVIF_IMAGE | TVIF_PARAM;
    tv.hItem = H(n);
    tv.iImage = 4;
    tv.lParam = 99;
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(Rec(n).Callbacks, kCallbackSelectedImage);
    EXPECT_EQ(Rec(n).Image, 4);
    EXPECT_EQ(Rec(n).Param, 99);
    tv.hItem = H(55);
    EXPECT_EQ(SetItem(tv), 0);
}

TEST_F(ItemsTest, SetItemChildrenValues) {
    const uint32_t n = Insert(0, L"n");
    const uint32_t withChild = Insert(0, L"w");
    Insert(withChild, L"child");
    // The first four cases work on the same item in turn, so each also shows that the previous
    // setting is undone: the value 1 has to clear the callback bit left by the case before it.
    const struct {
        uint32_t item;
        int children;
        BYTE flags;
        BYTE callbacks;
    } cases[] = {
        {n, I_CHILDRENCALLBACK, kFlagChildrenAuto, kCallbackChildren},
        {n, 1, kFlagChildrenAuto | kFlagHasChildren, 0},
        {n, 0, kFlagChildrenAuto, 0},
        {n, 5, kFlagChildrenAuto, 0},   // automatic, and it has no child
        {withChild, 7, kFlagChildrenAuto | kFlagHasChildren, 0},
    };
    for (const auto& t : cases) {
        TVITEMW tv = {};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = H(t.item);
        tv.cChildren = t.children;
        ASSERT_EQ(SetItem(tv), 1);
        EXPECT_EQ(Rec(t.item).Flags, t.flags) << t.children;
        EXPECT_EQ(Rec(t.item).Callbacks, t.callbacks) << t.children;
        tv.mask = TVIF_CHILDREN;
        ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
        // Reading reports the real children, not the stored flag. After setting 1 on the childless
        // item the flag is on, but the answer is 0.
        EXPECT_EQ(tv.cChildren, t.callbacks ? I_CHILDRENCALLBACK : (Rec(t.item).FirstChild ? 1 : 0));
    }
}

TEST_F(ItemsTest, SetItemStateGoesThroughSelectionAndExpansion) {
    MakeFamily();
    TVITEMW tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = H(p);
    tv.state = TVIS_SELECTED | TVIS_EXPANDED | TVIS_BOLD;
    tv.stateMask = TVIS_SELECTED | TVIS_EXPANDED | TVIS_BOLD;
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(S().SelectedItem, p);
    EXPECT_EQ(S().SelectedCount, 1u);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{p, a, b, c, q}));
    // Selection is handled before expansion, and each passes its usual pair of notifications, as
    // if the user had done it.
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW,
                                                 TVN_ITEMEXPANDEDW}));
    // The mask still holds the three bits, so a zero state clears them together and takes the rows
    // of the children away.
    tv.state = 0;
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(S().SelectedItem, 0u);
    EXPECT_EQ(State(p) & (TVIS_SELECTED | TVIS_EXPANDED | TVIS_BOLD), 0u);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{p, q}));
    // A refused expansion makes the change fail.
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == TVN_ITEMEXPANDINGW}; };
    tv.state = TVIS_EXPANDED;
    tv.stateMask = TVIS_EXPANDED;
    EXPECT_EQ(SetItem(tv), 0);
    EXPECT_FALSE(State(p) & TVIS_EXPANDED);
    Check();
}

TEST_F(ItemsTest, ACheckMarkRemembersTheCheckedItem) {
    MakeFamily();
    TVITEMW tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = H(a);
    tv.stateMask = TVIS_STATEIMAGEMASK;
    // State image 2 is the checked box and 1 the unchecked one. Going back to 1 must also clear
    // the remembered item, or CheckedItem would name an item without a mark.
    tv.state = INDEXTOSTATEIMAGEMASK(2);
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(S().CheckedItem, a);
    tv.state = INDEXTOSTATEIMAGEMASK(1);
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(S().CheckedItem, 0u);
}

TEST_F(ItemsTest, CellsAreCreatedWhenFirstAddressed) {
    MakeFamily();
    FakeColumns({100, 60, 60});
    wchar_t buffer[16] = L"?";
    TVITEMW tv = {};
    tv.mask = TLIF_COLUMN | TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
    tv.hItem = H(a);
    // With TLIF_COLUMN in the mask cChildren carries the column number. Three columns exist, so 2
    // is the last valid one and 3 is refused further down.
    tv.cChildren = 2;
    tv.pszText = buffer;
    tv.cchTextMax = 16;
    tv.stateMask = 0xFFFFFFFF;
    // Merely reading the cell creates it, with empty text and no image; the pointer check below
    // confirms that it now exists.
    ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(std::wstring(buffer), L"");
    EXPECT_EQ(tv.iImage, I_IMAGENONE);
    ASSERT_NE(CellOf(S(), a, 2), nullptr);
    tv.mask = TLIF_COLUMN | TVIF_TEXT | TVIF_STATE;
    tv.pszText = const_cast<LPWSTR>(L"size");
    tv.state = TVIS_BOLD | TVIS_SELECTED;   // the selected bit belongs to the item
    // The mask leaves out the selected bit although the state contains it, so only bold may reach
    // the cell.
    tv.stateMask = TVIS_BOLD;
    ASSERT_EQ(SetItem(tv), 1);
    EXPECT_EQ(CellOf(S(), a, 2)->State, static_cast<UINT>(TVIS_BOLD));
    tv.mask = TLIF_COLUMN | TVIF_TEXT;
    tv.pszText = buffer;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(std::wstring(buffer), L"size");
    tv.cChildren = 3;   // beyond the columns
    EXPECT_EQ(SetItem(tv), 0);
    EXPECT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 0);
    Check();
}

TEST_F(ItemsTest, TheInsertMarkComesAndGoesWithoutATrace) {
    MakeFamily();
    const auto before = Children(p);
    // The mark is a real child item and the answer is its number. A wParam of 0 puts it after the
    // given item, 1 before it.
    const LRESULT mark = Send(TVM_SETINSERTMARK, 0, L(b));
    ASSERT_GT(mark, 0);
    EXPECT_EQ(Children(p), (std::vector<uint32_t>{a, b, static_cast<uint32_t>(mark), c}));
    EXPECT_TRUE(Rec(static_cast<uint32_t>(mark)).Flags & kFlagOwnBkColor);
    EXPECT_EQ(Rec(static_cast<uint32_t>(mark)).BkColor, S().Colors[TLCS_INSERT_ROW]);
    const LRESULT before2 = Send(TVM_SETINSERTMARK, 1, L(a));   // moves the mark before A
    // Four children, not five: the old mark has to go when a new one is placed.
    EXPECT_EQ(Children(p), (std::vector<uint32_t>{static_cast<uint32_t>(before2), a, b, c}));
    // Item 0 removes the mark and gives 1; a second removal finds none and gives 0.
    EXPECT_EQ(Send(TVM_SETINSERTMARK, 0, 0), 1);
    EXPECT_EQ(Children(p), before);
    EXPECT_EQ(Send(TVM_SETINSERTMARK, 0, 0), 0);
    Check();
}

TEST_F(ItemsTest, CellColours) {
    MakeFamily();
    FakeColumns({100, 60});
    const struct {
        UINT setMessage, getMessage;
        uint32_t column;
    } cases[] = {{TLM_SETCELLTEXTCOLOR, TLM_GETCELLTEXTCOLOR, 0},
                 {TLM_SETCELLBKCOLOR, TLM_GETCELLBKCOLOR, 0},
                 {TLM_SETCELLTEXTCOLOR, TLM_GETCELLTEXTCOLOR, 1},
                 {TLM_SETCELLBKCOLOR, TLM_GETCELLBKCOLOR, 1}};
    for (const auto& t : cases) {
        // The setter packs the column into the bits from 24 up and the item into those below: item
        // 2 in column 1 is 0x01000002. The getter takes the two separately.
        const WPARAM target = a | (static_cast<WPARAM>(t.column) << 24);
        EXPECT_EQ(Send(t.getMessage, a, t.column), -1);
        // The setter returns the previous colour, with -1 for none, and setting -1 removes the
        // colour. Each case thus ends with the cell as it found it.
        EXPECT_EQ(Send(t.setMessage, target, 0x123456), -1);
        EXPECT_EQ(Send(t.getMessage, a, t.column), 0x123456);
        EXPECT_EQ(Send(t.setMessage, target, -1), 0x123456);
        EXPECT_EQ(Send(t.getMessage, a, t.column), -1);
    }
    EXPECT_EQ(Send(TLM_SETCELLTEXTCOLOR, a | (2u << 24), 1), -1);   // no column 2
    EXPECT_EQ(Send(TLM_GETCELLTEXTCOLOR, 999, 0), -1);
    EXPECT_EQ(Send(TLM_SETCELLBKCOLOR, 999, 1), -1);
}

TEST_F(ItemsTest, CallerDataBehindEachItem) {
    EXPECT_EQ(Send(TLM_SETEXTRASIZE, 0, 0x1000001), -1);
    EXPECT_EQ(Send(TLM_SETEXTRASIZE, 0, 256), 256);
    EXPECT_EQ(Send(TLM_GETEXTRASIZE), 256);
    const uint32_t one = Insert(0, L"one");
    const uint32_t two = Insert(0, L"two");
    // The size can change only while there are no items, since existing records were made with the
    // old one. The refusal is 0, and the size stays 256.
    EXPECT_EQ(Send(TLM_SETEXTRASIZE, 0, 8), 0);
    EXPECT_EQ(Send(TLM_GETEXTRASIZE), 256);
    auto* first = reinterpret_cast<BYTE*>(Send(TLM_GETEXTRAPTR, 0, L(one)));
    auto* second = reinterpret_cast<BYTE*>(Send(TLM_GETEXTRAPTR, 0, L(two)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Either item may come first in memory, hence the absolute distance. Less than 256 bytes would
    // mean that the two areas overlap.
    EXPECT_GE(std::abs(second - first), 256);
    EXPECT_EQ(std::count(first, first + 256, 0), 256);
    std::fill(first, first + 256, 0xAB);   // the whole area is the caller's
    EXPECT_EQ(Text(two), L"two");
    EXPECT_EQ(Send(TLM_GETEXTRAPTR, 0, 77), 0);
    Check();
}

// A parent that deletes the whole tree from inside each kind of notification
// leaves a consistent control behind.
TEST_F(ItemsTest, AParentDeletingEverythingFromAnyNotification) {
    const UINT codes[] = {TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW,
                         TVN_DELETEITEMW,  TVN_GETDISPINFOW, TVN_SINGLEEXPAND};
    for (UINT code : codes) {
        Create(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
        MakeFamily();
        // Q needs a second child, or sorting it would compare nothing and never ask for a text.
        InsertCallback(0, q);
        // Only the first matching notification deletes. Deleting the tree sends TVN_DELETEITEMW
        // itself, so without this guard the handler would call itself again.
        bool done = false;
        // Starts at -1, which is neither of the expected answers, so a handler that never ran
        // cannot pass for a refusal.
        LRESULT deleted = -1;
        parent->onNotify = [&](NMHDR* nm) {
            if (nm->code == code && !done) {
                done = true;
                deleted = ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
            }
            return LRESULT{0};
        };
        // Selecting B expands P (single-expand); sorting Q asks for X's and the callback text;
        // deleting A announces it.
        Send(TVM_SELECTITEM, TVGN_CARET, L(b));
        // After the tree is gone these messages still carry the old numbers; the control has to
        // cope with items that no longer exist.
        Send(TVM_SORTCHILDREN, 0, L(q));
        Send(TVM_DELETEITEM, 0, L(a));
        Send(TVM_EXPAND, TVE_TOGGLE, L(p));
        EXPECT_TRUE(done) << code;
        // Display information is asked for only while comparisons run, when
        // deletions are refused.
        EXPECT_EQ(deleted, code == TVN_GETDISPINFOW ? 0 : 1) << code;
        if (code != TVN_GETDISPINFOW) {
            EXPECT_EQ(Send(TVM_GETCOUNT), 0) << code;
        }
        Check();
        // The handler refers to locals of this round of the loop. It must be removed before they
        // go out of scope, as the next Create may send notifications.
        parent->onNotify = nullptr;
    }
}

TEST_F(ItemsTest, AParentDeletingTheItemFromItsOwnNotificationStopsTheOperation) {
    MakeFamily();
    Expand(p);
    bool once = false;
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == TVN_ITEMEXPANDINGW && !once) {
            once = true;
            ::SendMessageW(tree, TVM_DELETEITEM, 0, L(p));
        }
        return LRESULT{0};
    };
    // The handler deletes P before the collapse takes effect, so the operation must look the item
    // up again and report 0. P takes A, B and C with it, leaving Q and X.
    EXPECT_EQ(Send(TVM_EXPAND, TVE_COLLAPSE, L(p)), 0);
    EXPECT_EQ(Send(TVM_GETCOUNT), 2);
    Check();
    // X is selected before the guard is reset and the new handler set, so that this selection does
    // not trigger the deletion meant for the next step.
    Send(TVM_SELECTITEM, TVGN_CARET, L(x));
    once = false;
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == TVN_SELCHANGEDW && !once) {
            once = true;
            ::SendMessageW(tree, TVM_DELETEITEM, 0, L(x));
        }
        return LRESULT{0};
    };
    // Deleting the selected X announces the selection change first, and the handler deletes X
    // there. The outer deletion then finds it gone and gives 0, and only Q is left.
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, L(x)), 0);
    EXPECT_EQ(Send(TVM_GETCOUNT), 1);
    Check();
}

}  // namespace
