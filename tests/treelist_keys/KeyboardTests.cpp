// Keyboard input of the tree-list: moving the selection between rows and
// cells, Shift ranges, Ctrl scrolling, expansion, check boxes, Enter and
// the key notification; the type-ahead search over the rows; the dialog
// code; and the item search message.
#include "TreeListTestSupport.h"

#include "Keyboard.h"
#include "Selection.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tltest;

namespace {

// The record of TVN_KEYDOWN and NM_RETURN: the key and the key data.
struct KeyRecord {
    // Has to come first: the handlers cast the NMHDR pointer they receive to this record.
    NMHDR hdr;
    UINT key;
    UINT data;
};

// The type-ahead clock: tests move it instead of sleeping.
DWORD g_ticks = 100000;
// Stands still until Wait moves it. The value is shared by the tests of this file and isn't reset
// between them, so time runs on from one test to the next.
DWORD WINAPI FakeTicks() { return g_ticks; }

// The high bit means the key is down at this moment. The low bit, which tells of a press since an
// earlier call, is ignored.
bool IsDown(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

// Flags of 0 press the key and KEYEVENTF_KEYUP releases it.
void SendKeyEvent(WORD vk, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    ::SendInput(1, &in, sizeof(in));
    // The key messages go to the queue of the focus window; drop them so
    // that nothing delivers them later.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

// Holds a modifier (VK_SHIFT, VK_CONTROL) down for its lifetime. The
// control reads modifiers with GetAsyncKeyState, which only real input
// changes, so the key goes through SendInput.
class HeldKey {
public:
    explicit HeldKey(WORD vk) : m_vk(vk) {
        SendKeyEvent(vk, 0);
        // Read back rather than assumed, because a session without interactive input may drop the
        // event. HOLD skips the test in that case.
        m_pressed = IsDown(vk);
    }
    // Runs on each way out of the scope, a failed ASSERT included, so the modifier isn't left down
    // for the next test. It releases the key even if the press wasn't seen.
    ~HeldKey() { SendKeyEvent(m_vk, KEYEVENTF_KEYUP); }
    // A copy would release the key a second time, and perhaps while the other object still counts
    // on it.
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    bool Pressed() const { return m_pressed; }

private:
    WORD m_vk;
    bool m_pressed;
};

// Presses `vk` for the rest of the scope, or skips the test when input
// cannot be synthesised here.
#define HOLD(var, vk)                                                                    \
    HeldKey var(vk);                                                                     \
    if (!var.Pressed()) GTEST_SKIP() << "SendInput does not reach GetAsyncKeyState here"

// Fixture for key tests. Keys and characters are sent as separate messages straight to the
// control, modifiers are real input through HOLD, and the type-ahead search runs on the fake
// clock, so the timing limits can be tested to the millisecond.
class KeyboardTest : public TreeListFixture {
protected:
    void SetUp() override {
        // A modifier left down by an earlier test would change every key.
        for (WORD vk : {VK_SHIFT, VK_CONTROL}) {
            // Releasing comes before the assertion, so a key left down by an aborted test is put
            // right and only one that is physically held fails here.
            if (IsDown(vk)) SendKeyEvent(vk, KEYEVENTF_KEYUP);
            ASSERT_FALSE(IsDown(vk));
        }
        TreeListFixture::SetUp();
        SetTypeAheadClock(FakeTicks);
        // 5000 ms is well beyond the longest pause that still continues a search, which is 1000
        // ms.
        Wait(5000);   // the search of an earlier test has timed out
    }
    void TearDown() override {
        // Takes FakeTicks out again, so code that runs after this fixture isn't left with a clock
        // that stands still.
        SetTypeAheadClock(nullptr);
        TreeListFixture::TearDown();
    }

    static void Wait(DWORD ms) { g_ticks += ms; }
    // Produces no WM_CHAR, so a letter key sent this way doesn't search. The default data of 1 is
    // a repeat count of one.
    void Key(UINT vk, LPARAM data = 1) const { Send(WM_KEYDOWN, vk, data); }
    // The low word of `data` is the repeat count, which some type-ahead tests set to 0 or 2.
    void Char(WCHAR ch, LPARAM data = 1) const { Send(WM_CHAR, ch, data); }
    // Types the characters `gap` ms apart (the first one too).
    void Type(const std::wstring& text, DWORD gap = 10) const {
        for (WCHAR ch : text) {
            Wait(gap);
            Char(ch);
        }
    }
    // With 0 it leaves the control without a selected item.
    void Select(uint32_t n) const { Send(TVM_SELECTITEM, TVGN_CARET, L(n)); }
    // Gives the control the focus a key would take, and forgets the
    // notifications so far.
    void FocusAndClear() const {
        ::SetFocus(tree);
        parent->Clear();
    }
    // The same bits serve as mask and value, so a call turns styles on and leaves the others
    // alone. Tests that need a style off again start over with Create.
    void ExStyle(DWORD bits) const { Send(TVM_SETEXTENDEDSTYLE, bits, bits); }
    // Returns the handles in insertion order. As long as no item has visible children, the index
    // of a handle is also its row.
    std::vector<uint32_t> TopLevel(const std::vector<std::wstring>& texts) {
        std::vector<uint32_t> items;
        for (const std::wstring& t : texts) items.push_back(Insert(0, t.c_str()));
        return items;
    }
    // Row index of the selected item, -1 without one.
    int SelectedRow() const {
        const TreeListItem* item = ItemOf(S(), S().SelectedItem);
        // Row counts from 1 in the item, while the tests count rows from 0.
        return item ? static_cast<int>(item->Row) - 1 : -1;
    }
    // Row indexes of every selected row.
    std::vector<int> SelectedRows() const {
        // Goes through the visible rows, so a selected item under a collapsed parent isn't listed
        // here although SelectedCount includes it.
        std::vector<int> rows;
        const std::vector<uint32_t> all = Rows();
        for (size_t r = 0; r < all.size(); ++r) {
            if (State(all[r]) & TVIS_SELECTED) rows.push_back(static_cast<int>(r));
        }
        return rows;
    }
    void ScrollTo(int top) const { Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top)); }
    std::wstring SearchString() const {
        WCHAR buffer[32];
        // The filler shows whether the control writes its own terminator: without one, the result
        // would end in x characters. The zero in the last place just bounds the read.
        std::fill(std::begin(buffer), std::end(buffer), L'x');
        buffer[31] = 0;
        Send(TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // The keys the parent heard, in order.
    std::vector<KeyRecord> keyDowns;
    void RecordKeys(LRESULT answer = 0) {
        // Replaces an earlier handler but keeps the records collected so far. Each record is
        // copied, since the pointer needn't outlive the notification.
        parent->onNotify = [this, answer](NMHDR* nm) {
            if (nm->code != static_cast<UINT>(TVN_KEYDOWN)) return LRESULT{0};
            keyDowns.push_back(*reinterpret_cast<KeyRecord*>(nm));
            return answer;
        };
    }
};

// ---------------------------------------------------------------------------
// Rows: arrows, pages, Home/End, Backspace, expansion

class KeyNavigationTest : public KeyboardTest {
protected:
    // p0, p1 { c0 { g0, g1 }, c1 }, p2, all expanded:
    // rows p0 0, p1 1, c0 2, g0 3, g1 4, c1 5, p2 6.
    void MakeTree() {
        p0 = Insert(0, L"p0");
        p1 = Insert(0, L"p1");
        c0 = Insert(p1, L"c0");
        g0 = Insert(c0, L"g0");
        g1 = Insert(c0, L"g1");
        c1 = Insert(p1, L"c1");
        p2 = Insert(0, L"p2");
        // Expanded after the children exist, and the outer item first. The assertion fixes the row
        // numbers the tests rely on.
        Expand(p1);
        Expand(c0);
        ASSERT_EQ(Rows(), (std::vector<uint32_t>{p0, p1, c0, g0, g1, c1, p2}));
    }
    uint32_t p0 = 0, p1 = 0, c0 = 0, g0 = 0, g1 = 0, c1 = 0, p2 = 0;
};

TEST_F(KeyNavigationTest, LeftCollapsesThenSelectsTheParent) {
    MakeTree();
    Select(c0);
    parent->Clear();
    Key(VK_LEFT);
    EXPECT_FALSE(State(c0) & TVIS_EXPANDED);
    EXPECT_EQ(S().SelectedItem, c0);
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{p0, p1, c0, c1, p2}));
    // The first Left merely collapses c0. Its parent is selected by the second, when there is
    // nothing left to collapse.
    EXPECT_TRUE(parent->Of(TVN_SELCHANGINGW).empty());
    EXPECT_EQ(parent->Of(TVN_ITEMEXPANDEDW).size(), 1u);
    Key(VK_LEFT);
    EXPECT_EQ(S().SelectedItem, p1);
    EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
    Key(VK_LEFT);
    EXPECT_FALSE(State(p1) & TVIS_EXPANDED);
    EXPECT_EQ(S().SelectedItem, p1);
    // A collapsed top-level item has nowhere to go.
    FocusAndClear();
    Key(VK_LEFT);
    EXPECT_EQ(S().SelectedItem, p1);
    // The key notification is sent even though the key had no effect.
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_KEYDOWN)}));
    Check();
}

TEST_F(KeyNavigationTest, RightExpandsThenEntersTheFirstChild) {
    MakeTree();
    Expand(p1, TVE_COLLAPSE);
    Select(p1);
    Key(VK_RIGHT);
    EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
    EXPECT_EQ(S().SelectedItem, p1);
    // The same key does two things: it opens a collapsed item and leaves the selection there, then
    // steps into the first child once the item is open.
    Key(VK_RIGHT);
    EXPECT_EQ(S().SelectedItem, c0);
    // A leaf neither expands nor moves.
    Select(c1);
    FocusAndClear();
    Key(VK_RIGHT);
    EXPECT_EQ(S().SelectedItem, c1);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_KEYDOWN)}));
    Check();
}

TEST_F(KeyNavigationTest, BackspaceSelectsTheParentOrTheFirstRow) {
    MakeTree();
    const struct {
        uint32_t from, to;
    } cases[] = {{g1, c0}, {c1, p1}, {c0, p1}, {p2, p0}, {p1, p0}};
    // For p2 the answer is p0, the first row, and not p1, the top-level item just above. An item
    // without a parent goes to row 0.
    for (const auto& k : cases) {
        Select(k.from);
        Key(VK_BACK);
        EXPECT_EQ(S().SelectedItem, k.to) << Text(k.from);
    }
    Check();
}

TEST_F(KeyNavigationTest, PagesHomeAndEndStayInsideTheRowsAndScrollToTheSelection) {
    const std::vector<uint32_t> items = InsertChildren(0, 30, L"r");
    SetClientRows(10);
    Select(items[5]);
    const struct {
        UINT key;
        int row;
    } steps[] = {{VK_NEXT, 14}, {VK_NEXT, 23}, {VK_NEXT, 29}, {VK_DOWN, 29}, {VK_PRIOR, 20},
                 {VK_HOME, 0},  {VK_UP, 0},    {VK_END, 29},  {VK_UP, 28},   {VK_PRIOR, 19},
                 {VK_DOWN, 20}, {VK_PRIOR, 11}, {VK_PRIOR, 2}, {VK_PRIOR, 0}};
    for (const auto& step : steps) {
        parent->Clear();
        const int before = SelectedRow();
        Key(step.key);
        EXPECT_EQ(SelectedRow(), step.row) << "key " << step.key << " from row " << before;
        // A key that can't move, such as Down on row 29, reports no change of selection.
        EXPECT_EQ(parent->Of(TVN_SELCHANGEDW).size(), before == step.row ? 0u : 1u);
        // The selected row must lie in the fully visible range, from TopRow to TopRow +
        // FullPageRows - 1.
        EXPECT_LE(S().TopRow, step.row);
        EXPECT_LT(step.row, S().TopRow + S().FullPageRows);
    }
    // A page of one row still moves one row.
    SetClientRows(1);
    // One row less than a page of one would be no movement at all, so the step is held at one row.
    Key(VK_NEXT);
    EXPECT_EQ(SelectedRow(), 1);
    Key(VK_PRIOR);
    EXPECT_EQ(SelectedRow(), 0);
    Check();
}

TEST_F(KeyNavigationTest, WithoutASelectionKeysStartFromTheCaret) {
    ExStyle(TVS_EX_MULTISELECT);
    std::vector<uint32_t> items = InsertChildren(0, 8, L"r");
    // No selection and no caret: there is no old row, so Home selects row 0.
    Key(VK_HOME);
    EXPECT_EQ(S().SelectedItem, items[0]);

    Create();
    ExStyle(TVS_EX_MULTISELECT);
    items = InsertChildren(0, 8, L"r");
    // Puts the caret on row 3 without selecting it, so Down starts from there and selects row 4.
    ASSERT_EQ(Send(TLM_MOVECARET, 0, L(items[3])), 1);
    ASSERT_EQ(S().CaretItem, items[3]);
    Key(VK_DOWN);
    EXPECT_EQ(S().SelectedItem, items[4]);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4}));
    // The caret served as the starting point and is given up once a selection exists.
    EXPECT_EQ(S().CaretItem, 0u);
    Check();
}

// Selecting no item keeps the old item's selected bit; the next plain key
// replaces the selection, that item included.
TEST_F(KeyNavigationTest, APlainKeyLeavesOneSelectedItem) {
    ExStyle(TVS_EX_MULTISELECT);
    const std::vector<uint32_t> items = InsertChildren(0, 8, L"r");
    Select(items[0]);
    // SelectedItem is now 0, but row 0 still has its selected bit. Down goes on to row 1 and has
    // to clear that bit, or two rows would be selected.
    Select(0);
    ASSERT_EQ(S().SelectedItem, 0u);
    Key(VK_DOWN);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(S().SelectedCount, 1u);
    Check();
}

// Right on the last row expands it; a parent that deletes the item from the
// expansion's notification leaves the selection on a row that exists and
// no anchor on the deleted item.
TEST_F(KeyNavigationTest, AnItemDeletedWhileAKeyExpandsItIsNotTheAnchor) {
    const uint32_t a = Insert(0, L"a");
    const uint32_t last = Insert(0, L"last");
    Insert(last, L"child");
    Select(last);
    parent->onNotify = [this, last](NMHDR* nm) -> LRESULT {
        // The notification is sent before the expansion, so the control comes back from it with a
        // handle to an item that has gone.
        if (nm->code == TVN_ITEMEXPANDINGW) Send(TVM_DELETEITEM, 0, L(last));
        return 0;
    };
    Key(VK_RIGHT);
    parent->onNotify = nullptr;
    EXPECT_NE(S().AnchorItem, last);
    // With `last` deleted, `a` is the row that remains, and it takes the selection.
    EXPECT_EQ(S().SelectedItem, a);
    Check();
}

TEST_F(KeyNavigationTest, ADisabledControlIgnoresKeys) {
    MakeTree();
    Select(p1);
    ::EnableWindow(tree, FALSE);
    parent->Clear();
    // EnableWindow stops real input, but sent messages still arrive, so the control has to test
    // for the disabled state itself.
    for (UINT key : {VK_DOWN, VK_LEFT, VK_RETURN, VK_F2}) Key(key);
    EXPECT_EQ(S().SelectedItem, p1);
    EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
    EXPECT_TRUE(parent->notifications.empty());
}

TEST_F(KeyNavigationTest, KeysInAnEmptyControlOnlyNotify) {
    for (UINT key : {VK_DOWN, VK_UP, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, VK_BACK, VK_SPACE}) {
        FocusAndClear();
        Key(key);
        // With no item to act on, the notification is the complete effect, for Home and End as for
        // the arrows.
        EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_KEYDOWN)})) << "key " << key;
    }
    EXPECT_EQ(S().SelectedItem, 0u);
    Check();
}

TEST_F(KeyNavigationTest, CellSelectionMovesBetweenColumns) {
    MakeTree();
    ExStyle(TLX_CELLSELECT);
    FakeColumns({80, 80, 80});
    Select(p0);
    const struct {
        UINT key;
        uint32_t item, column;
    } steps[] = {{VK_RIGHT, p0, 1}, {VK_RIGHT, p0, 2}, {VK_RIGHT, p0, 2}, {VK_DOWN, p1, 2},
                 {VK_LEFT, p1, 1},  {VK_LEFT, p1, 0},  {VK_LEFT, p1, 0}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(S().SelectedItem, step.item);
        EXPECT_EQ(S().SelectedColumn, step.column);
    }
    // Left and Right moved columns: p1 kept its children.
    EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
    Check();
}

TEST_F(KeyNavigationTest, WithoutCellSelectionLeftAndRightExpandDespiteColumns) {
    const struct {
        DWORD exStyle;
        int columns;
    } cases[] = {{0, 3}, {TLX_CELLSELECT, 1}};
    for (const auto& k : cases) {
        Create();
        MakeTree();
        ExStyle(k.exStyle);
        FakeColumns(std::vector<int>(k.columns, 80));
        Select(p1);
        Key(VK_LEFT);
        EXPECT_FALSE(State(p1) & TVIS_EXPANDED);
        Key(VK_RIGHT);
        EXPECT_TRUE(State(p1) & TVIS_EXPANDED);
        EXPECT_EQ(S().SelectedItem, p1);
        EXPECT_EQ(S().SelectedColumn, 0u);
        Check();
    }
}

// ---------------------------------------------------------------------------
// Ctrl: scrolling without moving the selection

TEST_F(KeyboardTest, CtrlKeysScrollTheRowsAndKeepTheSelection) {
    const std::vector<uint32_t> items = InsertChildren(0, 100, L"r");
    SetClientRows(20);
    Select(items[55]);
    // Pressed after the setup, so the inserting and selecting above run without a modifier.
    HOLD(ctrl, VK_CONTROL);
    const struct {
        int from;
        UINT key;
        int top;
    } cases[] = {{50, VK_PRIOR, 31}, {50, VK_NEXT, 69}, {50, VK_DOWN, 51}, {50, VK_UP, 49},
                 {50, VK_END, 80},   {50, VK_HOME, 0},  {10, VK_PRIOR, 0}, {80, VK_DOWN, 81},
                 {81, VK_DOWN, 81},  {75, VK_NEXT, 81}, {0, VK_UP, 0}};
    for (const auto& k : cases) {
        ScrollTo(k.from);
        ASSERT_EQ(S().TopRow, k.from);
        FocusAndClear();
        Key(k.key);
        EXPECT_EQ(S().TopRow, k.top) << "key " << k.key << " from " << k.from;
        EXPECT_EQ(S().SelectedItem, items[55]);
        // No selection notification may appear, because scrolling leaves the selected item alone
        // even when it goes out of view.
        EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_KEYDOWN)}));
    }
    Check();
}

TEST_F(KeyboardTest, CtrlScrollingStaysInsideShortContent) {
    TopLevel({L"a", L"b", L"c"});
    SetClientRows(10);
    HOLD(ctrl, VK_CONTROL);
    // Three rows fit into a page of ten, so the extra row that Down may scroll past the last page
    // must not apply here.
    for (UINT key : {VK_END, VK_NEXT, VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP}) {
        Key(key);
        EXPECT_EQ(S().TopRow, 0) << "key " << key;
        EXPECT_EQ(S().ScrollX, 0) << "key " << key;
    }
    Check();
}

TEST_F(KeyboardTest, CtrlLeftAndRightScrollSideways) {
    TopLevel({L"a", L"b"});
    FakeColumns({250, 250});
    // The farthest offset, where the right edge of the 500 pixels of columns meets the window's
    // edge.
    const int widest = 500 - S().ClientWidth;
    // Above 32, the first step of 16 and the step back from the end can't run into a limit, so the
    // exact offsets below hold.
    ASSERT_GT(widest, 32);
    HOLD(ctrl, VK_CONTROL);
    Key(VK_RIGHT);
    EXPECT_EQ(S().ScrollX, 16);
    // 40 steps of 16 make 640, more than the 500 of both columns, so the limit is reached whatever
    // the client width is.
    for (int k = 0; k < 40; ++k) Key(VK_RIGHT);
    EXPECT_EQ(S().ScrollX, widest);
    Key(VK_LEFT);
    EXPECT_EQ(S().ScrollX, widest - 16);
    for (int k = 0; k < 40; ++k) Key(VK_LEFT);
    EXPECT_EQ(S().ScrollX, 0);
    Check();
}

TEST_F(KeyboardTest, CtrlSpaceTogglesTheSelectedItemsChildren) {
    const uint32_t p = Insert(0, L"p");
    InsertChildren(p, 2);
    Select(p);
    HOLD(ctrl, VK_CONTROL);
    // With Ctrl held, Space toggles the expansion, and the selection stays where it is.
    Key(VK_SPACE);
    EXPECT_TRUE(State(p) & TVIS_EXPANDED);
    Key(VK_SPACE);
    EXPECT_FALSE(State(p) & TVIS_EXPANDED);
    EXPECT_EQ(S().SelectedItem, p);
    Check();
}

TEST_F(KeyboardTest, CtrlHomeAndEndMoveTheSelectionWhenAsked) {
    const std::vector<uint32_t> items = InsertChildren(0, 40, L"r");
    SetClientRows(10);
    ExStyle(TLX_CTRLHOMEEND);
    Select(items[5]);
    HOLD(ctrl, VK_CONTROL);
    Key(VK_END);
    EXPECT_EQ(S().SelectedItem, items[39]);
    // End selects row 39 and scrolls just far enough for it to be the last of ten rows: 40 - 10 =
    // 30.
    EXPECT_EQ(S().TopRow, 30);
    Key(VK_HOME);
    EXPECT_EQ(S().SelectedItem, items[0]);
    EXPECT_EQ(S().TopRow, 0);
    // The other keys still only scroll.
    Key(VK_DOWN);
    EXPECT_EQ(S().SelectedItem, items[0]);
    EXPECT_EQ(S().TopRow, 1);
    Check();
}

TEST_F(KeyboardTest, NoScrollStyleKeepsTheViewWhereItIs) {
    Create(TVS_HASBUTTONS | TVS_NOSCROLL);
    const std::vector<uint32_t> items = InsertChildren(0, 30, L"r");
    SetClientRows(10);
    Select(items[0]);
    Key(VK_END);
    EXPECT_EQ(S().SelectedItem, items[29]);
    // The selection moves to row 29 although that row is out of view. The style stops the
    // scrolling, not the move.
    EXPECT_EQ(S().TopRow, 0);
    HOLD(ctrl, VK_CONTROL);
    Key(VK_DOWN);
    Key(VK_NEXT);
    EXPECT_EQ(S().TopRow, 0);
    Check();
}

// ---------------------------------------------------------------------------
// Shift: ranges of a multiple selection

class ShiftRangeTest : public KeyboardTest {
protected:
    void SetUp() override {
        // The base has to create the control before a style can be set or items inserted.
        KeyboardTest::SetUp();
        ExStyle(TVS_EX_MULTISELECT);
        items = InsertChildren(0, 8, L"r");
    }
    std::vector<uint32_t> items;
};

TEST_F(ShiftRangeTest, ShiftArrowsGrowAndShrinkTheRangeFromTheAnchor) {
    Select(items[2]);
    HOLD(shift, VK_SHIFT);
    using Set = std::vector<int>;
    const struct {
        UINT key;
        int selected;
        Set rows;
    } steps[] = {
        {VK_DOWN, 3, {2, 3}},       {VK_DOWN, 4, {2, 3, 4}}, {VK_DOWN, 5, {2, 3, 4, 5}},
        {VK_UP, 4, {2, 3, 4}},      {VK_UP, 3, {2, 3}},      {VK_UP, 2, {2}},
        {VK_UP, 1, {1, 2}},         {VK_UP, 0, {0, 1, 2}},   {VK_DOWN, 1, {1, 2}},
        {VK_END, 7, {2, 3, 4, 5, 6, 7}}, {VK_HOME, 0, {0, 1, 2}},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(SelectedRow(), step.selected);
        EXPECT_EQ(SelectedRows(), step.rows) << "key " << step.key << " to row " << step.selected;
        EXPECT_EQ(S().SelectedCount, step.rows.size());
        EXPECT_EQ(S().AnchorItem, items[2]);
    }
    Check();
}

TEST_F(ShiftRangeTest, ARangeTakesTheHiddenChildrenOfTheRowsItCovers) {
    const std::vector<uint32_t> hidden = InsertChildren(items[3], 2, L"h");
    Select(items[1]);
    {
        // The inner block releases Shift at its end, so the Down after it is a plain key.
        HOLD(shift, VK_SHIFT);
        Key(VK_END);
        EXPECT_TRUE(State(hidden[0]) & TVIS_SELECTED);
        EXPECT_TRUE(State(hidden[1]) & TVIS_SELECTED);
        // Rows 1 to 7 make seven, and the two collapsed children of row 3 make nine.
        EXPECT_EQ(S().SelectedCount, 9u);
        Key(VK_HOME);
        // The range is now rows 0 and 1. Row 3 has left it, and its hidden children must lose the
        // bit with it, although no row shows them.
        EXPECT_FALSE(State(hidden[0]) & TVIS_SELECTED);
        EXPECT_FALSE(State(hidden[1]) & TVIS_SELECTED);
        EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
        Check();
    }
    // A plain key ends the multiple selection.
    Key(VK_DOWN);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(S().SelectedCount, 1u);
    Check();
}

TEST_F(ShiftRangeTest, ACtrlClickAnchorIsUsedOnceByTheNextKey) {
    // What a Ctrl-click on row 4 leaves behind with row 1 selected before.
    auto ctrlClick = [this] {
        Select(items[1]);
        // The state is changed directly, so the lock is held for it. It ends with the lambda,
        // before a test sends the next message.
        LockGuard lock(S());
        SelectCell(S(), items[4], 0, TVC_BYMOUSE);
        S().AnchorItem = items[4];
        S().CtrlAnchor = 1;
    };
    ctrlClick();
    ASSERT_EQ(SelectedRows(), (std::vector<int>{1, 4}));
    {
        HOLD(shift, VK_SHIFT);
        Key(VK_DOWN);
        // The range starts at row 4, the Ctrl-clicked one. Row 1, selected earlier, is dropped.
        EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 5}));
        // The mark is used up by the first key, while the anchor itself stays on row 4 for the
        // second.
        EXPECT_EQ(S().CtrlAnchor, 0);
        Key(VK_DOWN);
        EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 5, 6}));
    }
    ctrlClick();
    Key(VK_DOWN);
    // A plain key uses the mark up as well: it starts from row 4, selects row 5 alone and clears
    // the rest.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5}));
    EXPECT_EQ(S().CtrlAnchor, 0);
    Check();
}

// ---------------------------------------------------------------------------
// Space, Enter and the key notification

TEST_F(KeyboardTest, SpaceTogglesTheCheckBoxOfTheSelectedItem) {
    Create(TVS_HASBUTTONS | TVS_CHECKBOXES);
    const uint32_t a = Insert(0, L"a");
    Insert(0, L"b");
    Select(a);
    std::vector<POINT> points;
    std::vector<uint32_t> checked;
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == static_cast<UINT>(TLN_CHECKCHANGED)) {
            const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
            points.push_back(tv->ptDrag);
            checked.push_back(Num(tv->itemNew.hItem));
        }
        return LRESULT{0};
    };
    FocusAndClear();
    Key(VK_SPACE);
    // Bits 12 to 15 hold the state image: 0x2000 is image 2, checked, and 0x1000 is image 1,
    // unchecked.
    EXPECT_EQ(State(a) & 0xF000, 0x2000u);
    // The order counts: the parent hears of the changed check box before it hears of the key.
    EXPECT_EQ(parent->Codes(),
              (std::vector<UINT>{static_cast<UINT>(TLN_CHECKCHANGED), static_cast<UINT>(TVN_KEYDOWN)}));
    ASSERT_EQ(points.size(), 1u);
    // A toggle by key has no mouse position, so the point is zero.
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(checked[0], a);
    Key(VK_SPACE);
    EXPECT_EQ(State(a) & 0xF000, 0x1000u);
    EXPECT_EQ(S().SelectedItem, a);

    // A selected cell in another column has no check box.
    ExStyle(TLX_CELLSELECT);
    FakeColumns({80, 80});
    Key(VK_RIGHT);
    ASSERT_EQ(S().SelectedColumn, 1u);
    Key(VK_SPACE);
    EXPECT_EQ(State(a) & 0xF000, 0x1000u);
    // Two toggles came from the first column. Space on the cell in column 1 added none.
    EXPECT_EQ(points.size(), 2u);
    Check();
}

TEST_F(KeyboardTest, SpaceWithoutCheckBoxesOnlyNotifies) {
    const uint32_t a = Insert(0, L"a");
    Select(a);
    const UINT before = State(a);
    FocusAndClear();
    Key(VK_SPACE);
    EXPECT_EQ(State(a), before);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_KEYDOWN)}));
}

TEST_F(KeyboardTest, EnterSendsReturnAndNoKeyNotification) {
    Select(Insert(0, L"a"));
    std::vector<KeyRecord> returns;
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == static_cast<UINT>(NM_RETURN)) returns.push_back(*reinterpret_cast<KeyRecord*>(nm));
        // Answers 1 to everything, yet KeyHandled is still 0 at the end: the answer to NM_RETURN
        // isn't taken as a handled key.
        return LRESULT{1};
    };
    FocusAndClear();
    Key(VK_RETURN, 0x001C0001);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(NM_RETURN)}));
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0].key, static_cast<UINT>(VK_RETURN));
    EXPECT_EQ(returns[0].data, 0x001C0001u);
    EXPECT_EQ(returns[0].hdr.hwndFrom, tree);
    EXPECT_EQ(S().Keys.KeyHandled, 0);
}

TEST_F(KeyboardTest, EveryOtherKeyIsReportedAfterItsAction) {
    const std::vector<uint32_t> items = TopLevel({L"a", L"b"});
    Select(items[0]);
    RecordKeys();
    const UINT keys[] = {VK_DOWN, 'A', VK_F2, VK_DELETE, VK_TAB, VK_ESCAPE, VK_BACK, VK_SPACE};
    for (UINT key : keys) {
        // Gives each key data of its own, such as 0x00200028 for VK_DOWN, so a record paired with
        // the wrong key would be noticed.
        const LPARAM data = static_cast<LPARAM>(0x00200000u | key);
        parent->Clear();
        Key(key, data);
        ASSERT_FALSE(parent->notifications.empty());
        // Last in the list means after the action: Down has already sent its selection
        // notifications by then.
        EXPECT_EQ(parent->notifications.back().code, static_cast<UINT>(TVN_KEYDOWN));
        EXPECT_EQ(parent->Of(TVN_KEYDOWN).size(), 1u);
    }
    ASSERT_EQ(keyDowns.size(), std::size(keys));
    for (size_t k = 0; k < keyDowns.size(); ++k) {
        EXPECT_EQ(keyDowns[k].key, keys[k]);
        EXPECT_EQ(keyDowns[k].data, 0x00200000u | keys[k]);
        EXPECT_EQ(keyDowns[k].hdr.idFrom, 1004u);
    }
}

TEST_F(KeyboardTest, AKeyTheParentHandledStopsTheTypedCharacters) {
    const std::vector<uint32_t> items = TopLevel({L"a", L"b1", L"b2"});
    Select(items[0]);
    RecordKeys(1);
    Key('B');
    // The parent's nonzero answer is kept until the next reported key and makes the control ignore
    // the characters in between.
    EXPECT_EQ(S().Keys.KeyHandled, 1);
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[0]);
    // Without a buffer the message returns the length. Zero shows that the character never entered
    // the search, not merely that it found nothing.
    EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW), 0);
    // Enter leaves the parent's answer in place.
    RecordKeys(0);
    // Enter sends no TVN_KEYDOWN, so the handler's new answer of 0 isn't asked for and the old one
    // stays in force.
    Key(VK_RETURN);
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[0]);
    // The next key the parent leaves alone lets characters through again.
    Key('B');
    EXPECT_EQ(S().Keys.KeyHandled, 0);
    Wait(2000);
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[1]);
}

TEST_F(KeyboardTest, DialogCodeWantsEnterOnlyForItsKeyDown) {
    const struct {
        UINT message;
        WPARAM key;
        LRESULT code;
    } cases[] = {{WM_KEYDOWN, VK_RETURN, DLGC_WANTALLKEYS},
                 {WM_KEYDOWN, VK_TAB, DLGC_WANTARROWS | DLGC_WANTCHARS},
                 {WM_CHAR, VK_RETURN, DLGC_WANTARROWS | DLGC_WANTCHARS},
                 {WM_KEYUP, VK_RETURN, DLGC_WANTARROWS | DLGC_WANTCHARS}};
    for (const auto& k : cases) {
        MSG msg = {};
        msg.hwnd = tree;
        msg.message = k.message;
        msg.wParam = k.key;
        EXPECT_EQ(Send(WM_GETDLGCODE, k.key, reinterpret_cast<LPARAM>(&msg)), k.code)
            << "message " << k.message << " key " << k.key;
    }
    // Without a message to look at, the answer is the usual pair: DLGC_WANTARROWS (0x01) and
    // DLGC_WANTCHARS (0x80).
    EXPECT_EQ(Send(WM_GETDLGCODE), 0x81);
}

// ---------------------------------------------------------------------------
// Type-ahead search

class TypeAheadTest : public KeyboardTest {};

TEST_F(TypeAheadTest, LettersTypedInTimeNarrowTheSearchFromTheCurrentRow) {
    const std::vector<uint32_t> items = TopLevel({L"apple", L"bean", L"berry", L"banana", L"Bert"});
    Select(items[0]);
    // "b" finds "bean" on row 1 and "be" keeps it. "ber" moves to "berry" on row 2, and "bert" to
    // "Bert" on row 4, which shows that case doesn't matter.
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[1]);
    // "be" still fits the current row.
    Type(L"e");
    EXPECT_EQ(S().SelectedItem, items[1]);
    Type(L"r");
    EXPECT_EQ(S().SelectedItem, items[2]);
    Type(L"t");
    EXPECT_EQ(S().SelectedItem, items[4]);
    // The search string is kept in upper case, whatever was typed.
    EXPECT_EQ(SearchString(), L"BERT");
    Check();
}

TEST_F(TypeAheadTest, ALongerStringLooksAtEveryRow) {
    // "a" moves on from "abc" to "ax"; "ab" then belongs to the row just
    // left behind.
    const std::vector<uint32_t> items = TopLevel({L"q", L"abc", L"ax"});
    Select(items[1]);
    Type(L"a");
    EXPECT_EQ(S().SelectedItem, items[2]);
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[1]);
    EXPECT_EQ(SearchString(), L"AB");
    Check();
}

TEST_F(TypeAheadTest, TheSameLetterAgainMovesToTheNextRowWithIt) {
    // "bbq" is no "bb" search: each "b" moves to the next row with "b".
    const std::vector<uint32_t> items = TopLevel({L"a", L"b1", L"c", L"B2", L"bbq", L"b5"});
    Select(items[0]);
    // The rows with "b" are 1, 3, 4 and 5; after the last one the search wraps round to row 1.
    const uint32_t expected[] = {items[1], items[3], items[4], items[5], items[1]};
    for (uint32_t item : expected) {
        Type(L"b");
        EXPECT_EQ(S().SelectedItem, item);
    }
    // Repeating the letter moved the selection but didn't lengthen the string.
    EXPECT_EQ(SearchString(), L"B");
    // The repeat count types the character that many times.
    Char(L'b', 2);
    // Two steps from row 1: first row 3, then row 4.
    EXPECT_EQ(S().SelectedItem, items[4]);
    Check();
}

TEST_F(TypeAheadTest, LettersCompareInEitherCaseForAsciiAndLatin1Only) {
    const struct {
        WCHAR typed;
        const wchar_t* text;
        bool found;
    } cases[] = {
        {L'b', L"Bean", true},         {L'B', L"bean", true},
        {0x00E9, L"\u00C9cole", true}, {0x00C9, L"\u00E9cole", true},   // é / É
        {0x00FE, L"\u00DEorn", true},                                   // þ / Þ
        {0x0101, L"\u0100b", false},                                    // ā / Ā: not folded
        {L'[', L"{x", false},          {L'1', L"1st", true},
    };
    for (const auto& k : cases) {
        Create();
        const std::vector<uint32_t> items = TopLevel({L"-", k.text});
        Select(items[0]);
        // The search string belongs to no single window and outlives Create, so it has to time out
        // between the cases.
        Wait(2000);
        Type(std::wstring(1, k.typed));
        EXPECT_EQ(S().SelectedItem, k.found ? items[1] : items[0])
            << "typed U+" << std::hex << static_cast<int>(k.typed);
    }
}

TEST_F(TypeAheadTest, APauseStartsANewSearch) {
    // Continuing "abc..." stays on row 1; a new search for the last letter
    // alone moves on to the row with that letter.
    const struct {
        int typedBefore;
        DWORD pause;
        bool restarts;
    } cases[] = {{1, 750, false}, {1, 751, true},   {2, 750, false},
                 {2, 751, true},  {3, 1000, false}, {3, 1001, true},  {5, 1001, true}};
    const std::wstring word = L"abcdef";
    for (const auto& k : cases) {
        Create();
        const std::vector<uint32_t> items = TopLevel({L"zz", L"abcdef", L"b", L"c", L"d", L"e", L"f"});
        Select(items[0]);
        Wait(2000);
        Type(word.substr(0, k.typedBefore));
        ASSERT_EQ(S().SelectedItem, items[1]);
        // Type waits before the character, so `pause` is exactly the time since the last one.
        Type(word.substr(k.typedBefore, 1), k.pause);
        // The letter at index i of the word also stands alone on row i + 1: after "ab", a
        // restarted "c" goes to row 3, while a continued "abc" stays on row 1.
        EXPECT_EQ(S().SelectedItem, k.restarts ? items[k.typedBefore + 1] : items[1])
            << k.typedBefore << " typed, then a pause of " << k.pause;
        EXPECT_EQ(static_cast<int>(Send(TVM_GETISEARCHSTRINGW)), k.restarts ? 1 : k.typedBefore + 1);
    }
}

TEST_F(TypeAheadTest, ASeventeenthCharacterStartsOver) {
    const std::vector<uint32_t> items = TopLevel({L"start", L"abcdefghijklmnopq", L"qz"});
    Select(items[0]);
    // Sixteen characters fill the search string. Row 1 has 17 letters and would still fit a longer
    // string, so leaving it for "qz" proves that the next character started over.
    Type(L"abcdefghijklmnop");
    EXPECT_EQ(S().SelectedItem, items[1]);
    EXPECT_EQ(SearchString(), L"ABCDEFGHIJKLMNOP");
    Type(L"q");
    EXPECT_EQ(S().SelectedItem, items[2]);
    EXPECT_EQ(SearchString(), L"Q");
    Check();
}

TEST_F(TypeAheadTest, WithoutAMatchTheLastCharacterSearchesAlone) {
    const struct {
        std::vector<std::wstring> rows;
        int selected;
        const wchar_t* typed;
        int expected;
        const wchar_t* left;
    } cases[] = {
        {{L"apple", L"banana", L"cherry", L"cab"}, 0, L"cb", 1, L"B"},
        {{L"apple", L"banana", L"cherry", L"cab"}, 0, L"cx", 2, L"X"},
        // The search for the last letter starts after the selected row,
        // also when that is the first row.
        {{L"x0", L"y", L"x2"}, 0, L"zx", 2, L"X"},
        {{L"x0", L"y", L"x2", L"q"}, 3, L"zx", 0, L"X"},
    };
    for (const auto& k : cases) {
        Create();
        const std::vector<uint32_t> items = TopLevel(k.rows);
        Select(items[k.selected]);
        Wait(2000);
        Type(k.typed);
        EXPECT_EQ(SelectedRow(), k.expected) << "typed " << testing::PrintToString(std::wstring(k.typed));
        EXPECT_EQ(SearchString(), k.left);
        Check();
    }
}

TEST_F(TypeAheadTest, NoTypeSearchStyleStopsIt) {
    const std::vector<uint32_t> items = TopLevel({L"a", L"b"});
    Select(items[0]);
    ExStyle(TLX_NOTYPESEARCH);
    parent->Clear();
    Type(L"b");
    EXPECT_EQ(S().SelectedItem, items[0]);
    // Only WM_CHAR was sent, so there isn't even a key notification to expect.
    EXPECT_TRUE(parent->notifications.empty());
    EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW), 0);
}

TEST_F(TypeAheadTest, ControlCharactersAndAZeroRepeatDoNothing) {
    // The second row starts with a backspace character, so it would be selected if control
    // characters took part in the search.
    const std::vector<uint32_t> items = TopLevel({L"a", L"\bx", L"b"});
    Select(items[0]);
    Char(L'\b');
    // A repeat count of 0 means the character was typed zero times, although a matching row
    // exists.
    Char(L'b', 0);
    EXPECT_EQ(S().SelectedItem, items[0]);
    EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW), 0);
}

TEST_F(TypeAheadTest, AColumnThatTakesCharactersForItsEditorDoesNotSearch) {
    const struct {
        BYTE mode;
        BYTE flags;
        bool searches;
    } cases[] = {{TLEM_NONE, 0, true},       {TLEM_EDIT, 0, false},     {TLEM_COMBO, 0, false},
                 {TLEM_DROPLIST, 0, true},   {TLEM_CYCLE, 0, true},     {TLEM_CYCLEEDIT, 0, false},
                 {TLEM_CHECK, 0, true},      {TLEM_CHECKEDIT, 0, false}, {TLEM_EDIT, TLEF_NOCHARS, true}};
    for (const auto& k : cases) {
        Create();
        const std::vector<uint32_t> items = TopLevel({L"a", L"b"});
        Select(items[0]);
        // Written straight into the state, so the modes need no entry lists and no setup through
        // messages.
        S().Columns[0].EditMode = k.mode;
        S().Columns[0].EditFlags = k.flags;
        Wait(2000);
        Type(L"b");
        EXPECT_EQ(S().SelectedItem, k.searches ? items[1] : items[0]) << "edit mode " << int{k.mode};
    }
}

TEST_F(TypeAheadTest, TheSearchReadsTheSelectedColumn) {
    const std::vector<uint32_t> items = TopLevel({L"b0", L"b1", L"b2", L"b3"});
    ExStyle(TLX_CELLSELECT);
    FakeColumns({80, 80});
    SetCellText(items[0], 1, L"zeta");
    SetCellText(items[2], 1, L"beta");
    SetCellText(items[3], 1, L"bravo");
    Select(items[0]);
    Key(VK_RIGHT);
    ASSERT_EQ(S().SelectedColumn, 1u);
    Wait(2000);
    Type(L"b");
    // In column 0 the search would have stopped at "b1" on row 1. That row has no text in column
    // 1, so the first fit is "beta" on row 2.
    EXPECT_EQ(S().SelectedItem, items[2]);
    EXPECT_EQ(S().SelectedColumn, 1u);
    Type(L"r");
    EXPECT_EQ(S().SelectedItem, items[3]);
    Check();
}

TEST_F(TypeAheadTest, CallbackTextsCountAsEmpty) {
    AnswerTextsWith([](LPARAM) { return std::wstring(L"bob"); });
    const uint32_t first = Insert(0, L"x");
    InsertCallback(7);
    const uint32_t bill = Insert(0, L"bill");
    Select(first);
    Type(L"b");
    // The search passes over row 1 without asking the parent, whose answer "bob" would have
    // fitted. The item search message, in contrast, does ask.
    EXPECT_EQ(S().SelectedItem, bill);
}

TEST_F(TypeAheadTest, ARefusedSelectionDoesNotScroll) {
    const std::vector<uint32_t> items = InsertChildren(0, 60, L"a");
    Insert(0, L"target");
    SetClientRows(10);
    Select(items[0]);
    // Returns 1 for the changing notification and so refuses each new selection.
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == static_cast<UINT>(TVN_SELCHANGINGW)}; };
    Type(L"t");
    EXPECT_EQ(S().SelectedItem, items[0]);
    // The match is on row 60, far below the page, so scrolling before the refusal would show in
    // TopRow.
    EXPECT_EQ(S().TopRow, 0);
    parent->onNotify = nullptr;
    Wait(2000);
    Type(L"t");
    EXPECT_EQ(SelectedRow(), 60);
    EXPECT_LE(S().TopRow, 60);
    EXPECT_GT(S().TopRow + S().FullPageRows, 60);
}

TEST_F(TypeAheadTest, TheSearchStringLastsThreeQuartersOfASecond) {
    const struct {
        const wchar_t* typed;
        DWORD after;
        LRESULT length;
        const wchar_t* text;
    } cases[] = {{L"ab", 750, 2, L"AB"}, {L"ab", 751, 0, L""}, {L"abcd", 751, 0, L""},
                 {L"x\u00e9", 0, 2, L"X\u00c9"}};
    TopLevel({L"abcd", L"x\u00e9"});
    for (const auto& k : cases) {
        Wait(2000);
        Type(k.typed);
        Wait(k.after);
        EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW), k.length) << "after " << k.after;
        WCHAR buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), L'x');
        buffer[31] = 0;
        // With a buffer the result only says whether there is a string; the length comes from the
        // call without one. For an expired search the buffer is still written, as an empty string.
        EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(buffer)), k.length ? 1 : 0);
        EXPECT_EQ(std::wstring(buffer), k.text);
    }
}

TEST_F(TypeAheadTest, AllWindowsShareOneSearch) {
    const std::vector<uint32_t> items = TopLevel({L"-", L"bx", L"by"});
    Select(items[0]);
    HWND other = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent->hwnd(),
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    TVINSERTSTRUCTW insert = Insertion(0, TVI_LAST, TVIF_TEXT);
    insert.item.pszText = const_cast<LPWSTR>(L"b");
    ::SendMessageW(other, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    Wait(10);
    ::SendMessageW(other, WM_CHAR, L'b', 1);
    Type(L"y");
    // The "b" went to the other window. On its own, "y" fits no row here, so reaching "by" shows
    // that both windows feed the same string.
    EXPECT_EQ(S().SelectedItem, items[2]);
    EXPECT_EQ(SearchString(), L"BY");
    ::DestroyWindow(other);
}

// ---------------------------------------------------------------------------
// Item search message

class SearchItemTest : public KeyboardTest {
protected:
    // Indexes into `n`, so the table of cases can name items before their handles exist. Count
    // gives the array its size.
    enum Name { None, Root, Bad, Abcd, Abc1, Abc2, Bracket, Accent, X, K1, K2, Called, Count };

    void SetUp() override {
        KeyboardTest::SetUp();
        // The item with parameter 99 gets a text that can be found. Another callback item would
        // answer "?".
        AnswerTextsWith([](LPARAM p) { return p == 99 ? std::wstring(L"called back") : std::wstring(L"?"); });
        FakeColumns({60, 60, 60});
        n[None] = 0;
        // The root and an invalid number are entries too, so the cases can use them as starting
        // points.
        n[Root] = Num(TVI_ROOT);
        n[Bad] = 999;
        n[Abcd] = Add(0, L"abcd", 1);
        n[Abc1] = Add(0, L"Abc", 2);
        n[Abc2] = Add(0, L"abc", 3);
        n[Bracket] = Add(0, L"a[", 4);
        n[Accent] = Add(0, L"\u00e9", 5);
        n[X] = Add(0, L"x", 6);
        n[K1] = Add(n[X], L"k1", 7);
        n[K2] = Add(n[X], L"k2", 8);
        n[Called] = InsertCallback(99);
        TVITEMW bold = {};
        bold.mask = TVIF_HANDLE | TVIF_STATE;
        bold.hItem = H(n[Abc1]);
        // State and mask both hold the bold bit, so no other state of the item changes.
        bold.state = bold.stateMask = TVIS_BOLD;
        Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&bold));
        // Column 1 has text in two items only, and column 2 in none, which the cases about missing
        // cells need.
        SetCellText(n[Abc2], 1, L"one");
        SetCellText(n[X], 1, L"one");
    }
    uint32_t Add(uint32_t parentItem, LPCWSTR text, LPARAM param) {
        TVINSERTSTRUCTW insert = Insertion(parentItem, TVI_LAST, TVIF_TEXT | TVIF_PARAM);
        insert.item.pszText = const_cast<LPWSTR>(text);
        // A different parameter per item lets a search by parameter name exactly one of them.
        insert.item.lParam = param;
        return InsertItem(insert);
    }
    // Returns the handle of the item found, or 0 if nothing fits.
    uint32_t Search(uint32_t start, const TLSEARCHW& f) const {
        return static_cast<uint32_t>(Send(TLM_SEARCHITEMW, start, reinterpret_cast<LPARAM>(&f)));
    }
    uint32_t n[Count] = {};
};

TEST_F(SearchItemTest, FindsTheFirstSiblingThatFitsEveryCondition) {
    constexpr UINT kFirst = TLSI_FIRSTCHILD;
    constexpr UINT kText = TLSI_TEXT;
    constexpr UINT kNoCase = TLSI_TEXT | TLSI_NOCASE;
    const struct {
        const char* what;
        Name start;
        UINT mask;
        UINT column;
        UINT state, stateMask;
        LPARAM param;
        const wchar_t* text;
        Name found;
    } cases[] = {
        {"exact text, not a longer one", Root, kFirst | kText, 0, 0, 0, 0, L"abc", Abc2},
        {"case counts", Root, kFirst | kText, 0, 0, 0, 0, L"ABC", None},
        {"no case: ASCII letters", Root, kFirst | kNoCase, 0, 0, 0, 0, L"ABC", Abc1},
        {"no case: longer text", Root, kFirst | kNoCase, 0, 0, 0, 0, L"ABCD", Abcd},
        {"no case: other code units exact", Root, kFirst | kNoCase, 0, 0, 0, 0, L"A{", None},
        {"no case: Latin-1 not folded", Root, kFirst | kNoCase, 0, 0, 0, 0, L"\u00c9", None},
        {"Latin-1 exact", Root, kFirst | kText, 0, 0, 0, 0, L"\u00e9", Accent},
        {"param", Root, kFirst | TLSI_PARAM, 0, 0, 0, 3, nullptr, Abc2},
        {"param and text both", Root, kFirst | TLSI_PARAM | kText, 0, 0, 0, 3, L"Abc", None},
        {"state bits under the mask", Root, kFirst | TLSI_STATE, 0, TVIS_BOLD, TVIS_BOLD, 0, nullptr, Abc1},
        {"state outside the mask ignored", Abc1, TLSI_STATE, 0, 0, TVIS_BOLD, 0, nullptr, Abc2},
        {"the start itself", X, 0, 0, 0, 0, 0, nullptr, X},
        {"on from the start, never back", Abc2, kText, 0, 0, 0, 0, L"abcd", None},
        {"first child of an item", X, kFirst, 0, 0, 0, 0, nullptr, K1},
        {"among the children", X, kFirst | kText, 0, 0, 0, 0, L"k2", K2},
        {"siblings only, no descent", Root, kFirst | kText, 0, 0, 0, 0, L"k1", None},
        {"next sibling", Abcd, TLSI_NEXTSIBLING, 0, 0, 0, 0, nullptr, Abc1},
        {"next sibling skips the start", Abcd, TLSI_NEXTSIBLING | kText, 0, 0, 0, 0, L"abcd", None},
        {"no next sibling", K2, TLSI_NEXTSIBLING, 0, 0, 0, 0, nullptr, None},
        {"first child wins over next sibling", X, kFirst | TLSI_NEXTSIBLING, 0, 0, 0, 0, nullptr, K1},
        {"cell text", Root, kFirst | kText, 1, 0, 0, 0, L"one", Abc2},
        {"a missing cell is empty", Root, kFirst | kText, 1, 0, 0, 0, L"", Abcd},
        {"a column without cells is empty", Root, kFirst | kText, 2, 0, 0, 0, L"", Abcd},
        {"no such column", Root, kFirst | kText, 3, 0, 0, 0, L"", None},
        {"callback text from the parent", Root, kFirst | kText, 0, 0, 0, 0, L"called back", Called},
        {"bad start", Bad, 0, 0, 0, 0, 0, nullptr, None},
        {"bad start with first child", Bad, kFirst, 0, 0, 0, 0, nullptr, None},
        {"no item", None, kFirst, 0, 0, 0, 0, nullptr, None},
        {"the root itself", Root, 0, 0, 0, 0, 0, nullptr, None},
        {"the root has no siblings", Root, TLSI_NEXTSIBLING, 0, 0, 0, 0, nullptr, None},
    };
    for (const auto& k : cases) {
        TLSEARCHW f = {};
        f.mask = k.mask;
        f.column = k.column;
        f.state = k.state;
        f.stateMask = k.stateMask;
        f.param = k.param;
        f.text = k.text;
        EXPECT_EQ(Search(n[k.start], f), n[k.found]) << k.what;
    }
    Check();
}

TEST_F(SearchItemTest, ACallbackTextIsAskedFromTheParent) {
    TLSEARCHW f = {};
    f.mask = TLSI_FIRSTCHILD | TLSI_TEXT;
    f.text = L"called back";
    // Clears the record, so that what follows counts only the questions of this search.
    parent->Clear();
    EXPECT_EQ(Search(n[Root], f), n[Called]);
    const std::vector<Notification> asked = parent->Of(TVN_GETDISPINFOW);
    // One question for nine items: the others have their own text and are compared without asking.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].itemNew, n[Called]);
}

TEST_F(SearchItemTest, AParentDeletingTheCandidateWhileAskedEndsTheSearch) {
    parent->onNotify = [this](NMHDR* nm) {
        // The item disappears while the control waits for its text, so the search can neither
        // compare it nor go on to its next sibling.
        if (nm->code == static_cast<UINT>(TVN_GETDISPINFOW)) Send(TVM_DELETEITEM, 0, L(n[Called]));
        return LRESULT{0};
    };
    TLSEARCHW f = {};
    f.mask = TLSI_FIRSTCHILD | TLSI_TEXT;
    f.text = L"anything";
    EXPECT_EQ(Search(n[Root], f), 0u);
    // Nine items were inserted and one was deleted.
    EXPECT_EQ(Send(TVM_GETCOUNT), 8);
    Check();
}

// ---------------------------------------------------------------------------
// A parent that deletes items from inside the selection notifications

class HostileParentTest : public KeyboardTest {};

TEST_F(HostileParentTest, DeletingTheSelectedItemDuringAShiftRange) {
    ExStyle(TVS_EX_MULTISELECT);
    const std::vector<uint32_t> items = InsertChildren(0, 10, L"r");
    InsertChildren(items[6], 3, L"h");
    Select(items[2]);
    int calls = 0;
    parent->onNotify = [&](NMHDR* nm) {
        // Counted from here on, since the handler is set after Select. The second notification
        // falls inside the handling of the Shift keys, and the item deleted is the one selected at
        // that moment.
        if (nm->code == static_cast<UINT>(TVN_SELCHANGINGW) && ++calls == 2) {
            Send(TVM_DELETEITEM, 0, L(S().SelectedItem));
        }
        return LRESULT{0};
    };
    HOLD(shift, VK_SHIFT);
    Key(VK_DOWN);
    Key(VK_END);
    // The resulting selection isn't prescribed. What has to hold after each key is that the
    // control's data agree with each other.
    Check();
    Key(VK_HOME);
    Check();
}

TEST_F(HostileParentTest, DeletingEverythingDuringAShiftRange) {
    ExStyle(TVS_EX_MULTISELECT);
    const std::vector<uint32_t> items = InsertChildren(0, 10, L"r");
    Select(items[1]);
    int calls = 0;
    parent->onNotify = [&](NMHDR* nm) {
        // Shift+End alone has to raise at least three of these notifications to get here. An item
        // of 0 deletes everything, as the empty row list shows, while the control is still working
        // on the range.
        if (nm->code == static_cast<UINT>(TVN_SELCHANGINGW) && ++calls == 3) Send(TVM_DELETEITEM, 0, 0);
        return LRESULT{0};
    };
    HOLD(shift, VK_SHIFT);
    Key(VK_END);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(S().SelectedCount, 0u);
    Check();
}

TEST_F(HostileParentTest, DeletingItemsDuringATypeAheadSelection) {
    const struct {
        bool deleteTarget;
    } cases[] = {{false}, {true}};
    for (const auto& k : cases) {
        Create();
        const std::vector<uint32_t> items = TopLevel({L"a", L"b", L"c", L"b2"});
        Select(items[0]);
        parent->onNotify = [&](NMHDR* nm) {
            if (nm->code == static_cast<UINT>(TVN_SELCHANGINGW)) {
                const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
                // The victim is either the item about to be selected or the one being left.
                const HTREEITEM victim = k.deleteTarget ? tv->itemNew.hItem : tv->itemOld.hItem;
                Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(victim));
            }
            return LRESULT{0};
        };
        Wait(2000);
        Type(L"b");
        // With the target gone the selection stays on "a". With the old item gone the move to "b"
        // still goes through.
        EXPECT_EQ(S().SelectedItem, k.deleteTarget ? items[0] : items[1]);
        Check();
        Type(L"b");
        Check();
        // The handler refers to variables of this pass, so it must be removed before they go out
        // of scope.
        parent->onNotify = nullptr;
    }
}

}  // namespace

TEST_F(TypeAheadTest, HiddenRowsAreSkippedByTypingAndByTheArrows) {
    const std::vector<uint32_t> items = TopLevel({L"apple", L"bean", L"berry", L"cherry"});
    Send(TLM_SETITEMVIEW, TLIV_HIDDEN, L(items[1]));
    Select(items[0]);
    Type(L"b");
    // "bean" on row 1 would be the first match, but it is hidden, so "berry" is selected.
    EXPECT_EQ(S().SelectedItem, items[2]);
    Key(VK_UP);
    EXPECT_EQ(S().SelectedItem, items[0]);
    Key(VK_DOWN);
    EXPECT_EQ(S().SelectedItem, items[2]);
    // Hiding the last row leaves End on the row before it.
    Send(TLM_SETITEMVIEW, TLIV_HIDDEN, L(items[3]));
    // Home moves the selection away first. The last check would otherwise pass without End doing
    // anything.
    Key(VK_HOME);
    Key(VK_END);
    EXPECT_EQ(S().SelectedItem, items[2]);
    Check();
}
