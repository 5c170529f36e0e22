// Tables, numbering and text ownership.
#include "Memory.h"
#include "TreeListTestSupport.h"

#include <algorithm>
#include <string>

using namespace tltest;

namespace {

class TablesTest : public TreeListFixture {};

TEST_F(TablesTest, FirstInsertionGrowsToCapacity64AndGetsNumberOne) {
    EXPECT_EQ(Insert(0, L"first"), 1u);
    EXPECT_EQ(S().ItemCapacity, 64u);
    EXPECT_EQ(Send(TVM_GETCOUNT), 1);
    Check();
}

TEST_F(TablesTest, GrowingKeepsNumbersTextsLinksAndRows) {
    const uint32_t top = Insert(0, L"top");
    Expand(top);
    const std::vector<uint32_t> children = InsertChildren(top, 63);
    EXPECT_EQ(S().ItemCapacity, 64u);
    const uint32_t extra = Insert(top, L"extra");
    EXPECT_EQ(extra, 65u);
    EXPECT_EQ(S().ItemCapacity, 160u);
    for (size_t k = 0; k < children.size(); ++k) {
        EXPECT_EQ(children[k], k + 2);
        EXPECT_EQ(Text(children[k]), L"c" + std::to_wstring(k));
    }
    std::vector<uint32_t> expected = {top};
    expected.insert(expected.end(), children.begin(), children.end());
    expected.push_back(extra);
    EXPECT_EQ(Rows(), expected);
    Check();
}

TEST_F(TablesTest, CapacitiesGrowByHalfPlus64) {
    std::vector<uint32_t> capacities;
    for (int k = 0; k < 600; ++k) {
        Insert(0, L"x");
        if (capacities.empty() || capacities.back() != S().ItemCapacity) capacities.push_back(S().ItemCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{64, 160, 304, 520, 844}));
    Check();
}

TEST_F(TablesTest, NumbersOfDeletedItemsAreReusedOnlyAfterWrapping) {
    for (int k = 1; k <= 5; ++k) Insert(0, L"x");
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, 2), 1);
    EXPECT_EQ(Insert(0, L"six"), 6u);
    while (S().LastItemNumber < S().ItemCapacity) Insert(0, L"fill");
    EXPECT_EQ(S().ItemCapacity, 64u);
    EXPECT_EQ(Insert(0, L"wrapped"), 2u);
    Check();
}

TEST_F(TablesTest, AFailedGrowthChangesNothing) {
    for (int k = 0; k < 64; ++k) Insert(0, L"x");
    const long before = g_treeListLiveBlocks;
    for (long budget = 0; budget < 2; ++budget) {
        g_treeListAllocBudget = budget;
        EXPECT_EQ(Insert(0, L"one too many"), 0u);
        g_treeListAllocBudget = -1;
        EXPECT_EQ(S().ItemCapacity, 64u);
        EXPECT_EQ(S().ItemCount, 64u);
        EXPECT_EQ(g_treeListLiveBlocks, before);
        Check();
    }
    EXPECT_EQ(Insert(0, L"now it fits"), 65u);
}

TEST_F(TablesTest, TextsLongerThan65535AreCutWithATerminator) {
    const std::wstring huge(70000, L'w');
    const uint32_t a = Insert(0, huge.c_str());
    ASSERT_NE(a, 0u);
    EXPECT_EQ(S().ItemTables[0].Items[a]->TextLength, 65535);
    std::wstring buffer(70000, L'?');
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = H(a);
    tv.pszText = buffer.data();
    tv.cchTextMax = static_cast<int>(buffer.size());
    ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(std::wstring(buffer.c_str()), huge.substr(0, 65535));
    // Setting it again behaves the same way.
    tv.mask = TVIF_TEXT;
    tv.pszText = const_cast<LPWSTR>(huge.c_str());
    ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(S().ItemTables[0].Items[a]->TextLength, 65535);
    Check();
}

TEST_F(TablesTest, ACallbackTextIsNotStored) {
    const uint32_t a = InsertCallback(0);
    const TreeListItem* item = S().ItemTables[0].Items[a];
    EXPECT_EQ(item->Text, nullptr);
    EXPECT_EQ(item->TextLength, 0);
    EXPECT_EQ(item->Callbacks & kCallbackText, kCallbackText);
    EXPECT_EQ(Text(a), L"");
}

// A text not longer than the current one goes into the current buffer, a
// longer one replaces it, whether the buffers are short (from the arena) or
// long (from the heap); item texts and cell texts read back whole either
// way, and no buffer is lost.
TEST_F(TablesTest, ANotLongerTextReusesTheBufferALongerOneReplacesIt) {
    const long before = Recreate();
    const uint32_t a = Insert(0, L"medium");
    FakeColumns({100, 60});
    const struct {
        size_t length;
        bool sameBuffer;
    } steps[] = {{6, true},  {7, false},  {3, true},    {8, false},  {62, false},     {5, true},
                 {63, false}, {200, false}, {100, true}, {2, true},   {70000, false}, {65535, true}};
    for (int column : {0, 1}) {
        const wchar_t* previous = nullptr;   // the first step is not compared
        for (const auto& step : steps) {
            const std::wstring text(step.length, column ? L'c' : L'i');
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT | (column ? TLIF_COLUMN : 0);
            tv.hItem = H(a);
            tv.cChildren = column;
            tv.pszText = const_cast<LPWSTR>(text.c_str());
            ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1) << step.length;
            tv.mask |= TLIF_DIRECTTEXT;
            ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
            const size_t stored = std::min<size_t>(step.length, 65535);
            EXPECT_EQ(std::wstring(tv.pszText), text.substr(0, stored)) << step.length;
            EXPECT_EQ(tv.cchTextMax, static_cast<int>(stored + 1));
            if (previous) {
                EXPECT_EQ(tv.pszText == previous, step.sameBuffer) << column << ": " << step.length;
            }
            previous = tv.pszText;
        }
        // A callback text frees the buffer.
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT | (column ? TLIF_COLUMN : 0);
        tv.hItem = H(a);
        tv.cChildren = column;
        tv.pszText = LPSTR_TEXTCALLBACKW;
        ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
        EXPECT_EQ(column ? CellOf(S(), a, 1)->Text : S().ItemTables[0].Items[a]->Text, nullptr);
    }
    Check();
    DestroyTree();
    EXPECT_EQ(g_treeListLiveBlocks, before);
}

// Emptying the list keeps the record memory for the next items: filling it
// again takes no new block. Destroying the window gives everything back.
TEST_F(TablesTest, EmptyingKeepsTheRecordMemoryForTheNextItems) {
    const long before = Recreate();
    FakeColumns({100, 60});
    auto fill = [&] {
        const uint32_t top = Insert(0, L"top");
        for (uint32_t child : InsertChildren(top, 300)) ASSERT_EQ(SetCellText(child, 1, L"a cell text"), 1);
    };
    fill();
    const long filled = g_treeListLiveBlocks;
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)), 1);
    EXPECT_EQ(Send(TVM_GETCOUNT), 0);
    EXPECT_EQ(g_treeListLiveBlocks, filled);
    fill();
    EXPECT_EQ(g_treeListLiveBlocks, filled);
    Check();
    DestroyTree();
    EXPECT_EQ(g_treeListLiveBlocks, before);
}

}  // namespace

namespace {

// The checker that every test runs must notice each kind of damage.
TEST_F(TablesTest, TheInvariantCheckerNoticesDamage) {
    const struct {
        const char* name;
        void (*damage)(TreeListState&, uint32_t top, uint32_t child);
        void (*repair)(TreeListState&, uint32_t top, uint32_t child);
    } cases[] = {
        {"selected count", [](TreeListState& s, uint32_t, uint32_t) { ++s.SelectedCount; },
         [](TreeListState& s, uint32_t, uint32_t) { --s.SelectedCount; }},
        {"item count", [](TreeListState& s, uint32_t, uint32_t) { ++s.ItemCount; },
         [](TreeListState& s, uint32_t, uint32_t) { --s.ItemCount; }},
        {"sibling link", [](TreeListState& s, uint32_t, uint32_t c) { s.ItemTables[0].Items[c]->NextSibling = 0; },
         // the child's next sibling is the item inserted right after it
         [](TreeListState& s, uint32_t, uint32_t c) { s.ItemTables[0].Items[c]->NextSibling = c + 1; }},
        {"level", [](TreeListState& s, uint32_t, uint32_t c) { ++s.ItemTables[0].Items[c]->Level; },
         [](TreeListState& s, uint32_t, uint32_t c) { --s.ItemTables[0].Items[c]->Level; }},
        {"row", [](TreeListState& s, uint32_t t, uint32_t) { s.ItemTables[0].Items[t]->Row = 3; },
         [](TreeListState& s, uint32_t t, uint32_t) { s.ItemTables[0].Items[t]->Row = 1; }},
        {"row count", [](TreeListState& s, uint32_t, uint32_t) { --s.RowCount; },
         [](TreeListState& s, uint32_t, uint32_t) { ++s.RowCount; }},
        {"stale selection", [](TreeListState& s, uint32_t, uint32_t) { s.SelectedItem = 60; },
         [](TreeListState& s, uint32_t, uint32_t) { s.SelectedItem = 0; }},
        {"lock", [](TreeListState& s, uint32_t, uint32_t) { s.Lock.Held = true; },
         [](TreeListState& s, uint32_t, uint32_t) { s.Lock.Held = false; }},
    };
    for (const auto& t : cases) {
        Create();
        const uint32_t top = Insert(0, L"top");
        const uint32_t child = Insert(top, L"child");
        Insert(top, L"second");
        Expand(top);
        ASSERT_EQ(CheckTreeListInvariants(tree), L"");
        t.damage(S(), top, child);
        EXPECT_NE(CheckTreeListInvariants(tree), L"") << t.name;
        t.repair(S(), top, child);
        EXPECT_EQ(CheckTreeListInvariants(tree), L"") << t.name;
    }
}

}  // namespace
