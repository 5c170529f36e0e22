// Tables, numbering and text ownership.
#include "Memory.h"
#include "TreeListTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

namespace {

// Cell texts stored once for equal texts, caller data areas made on demand,
// and tables kept in chunks.
class StorageTest : public TreeListFixture {
protected:
    TVITEMW GetCell(uint32_t n, int column, UINT mask, wchar_t* buffer = nullptr, int size = 0) const {
        TVITEMW tv = {};
        tv.mask = mask | TLIF_COLUMN;
        tv.hItem = H(n);
        tv.cChildren = column;
        tv.stateMask = 0xFFFFFFFF;
        tv.pszText = buffer;
        tv.cchTextMax = size;
        EXPECT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
        return tv;
    }
    std::wstring CellText(uint32_t n, int column) const {
        wchar_t buffer[1024] = {};
        GetCell(n, column, TVIF_TEXT, buffer, 1024);
        return buffer;
    }
    LPWSTR LentCellText(uint32_t n, int column) const { return GetCell(n, column, TVIF_TEXT | TLIF_DIRECTTEXT).pszText; }
    BYTE* Area(uint32_t n) const { return reinterpret_cast<BYTE*>(Send(TLM_GETEXTRAPTR, 0, L(n))); }
};

// Equal cell texts are stored once, yet every message sees each cell's own
// text: a pointer lent with TLIF_DIRECTTEXT or a record handed to the
// painting and input code is the cell's alone, and writing through it
// changes no other cell.
TEST_F(StorageTest, EqualCellTextsStayIndependentForEveryMessage) {
    FakeColumns({100, 60, 60});
    const uint32_t a = Insert(0, L"a");
    const uint32_t b = Insert(0, L"b");
    const uint32_t c = Insert(0, L"c");
    for (uint32_t n : {a, b, c}) {
        for (int column : {1, 2}) ASSERT_EQ(SetCellText(n, column, L"same"), 1);
    }
    Check();
    LPWSTR lentB = LentCellText(b, 1);
    LPWSTR lentA = LentCellText(a, 1);
    ASSERT_NE(lentA, lentB);
    EXPECT_EQ(std::wstring(lentB), L"same");
    lentB[0] = L'X';
    EXPECT_EQ(LentCellText(b, 1), lentB);
    EXPECT_EQ(CellText(b, 1), L"Xame");
    for (uint32_t n : {a, b, c}) {
        for (int column : {1, 2}) {
            if (n != b || column != 1) {
                EXPECT_EQ(CellText(n, column), L"same") << n << "," << column;
            }
        }
    }
    TreeListSubItem* recordA = CellOf(S(), a, 2);
    TreeListSubItem* recordC = CellOf(S(), c, 2);
    ASSERT_TRUE(recordA && recordC);
    EXPECT_NE(recordA->Text, recordC->Text);
    EXPECT_EQ(std::wstring(recordC->Text), L"same");
    recordA->Text[0] = L'Y';
    EXPECT_EQ(CellText(c, 2), L"same");
    Check();
}

// Whatever changes a cell whose text is shared, every cell reads back its
// own text and the shared texts' counts stay right (the checker counts them).
TEST_F(StorageTest, ChangesOfSharedCellTexts) {
    const long before = Recreate();
    FakeColumns({100, 60, 60});
    std::vector<uint32_t> items;
    for (int k = 0; k < 4; ++k) items.push_back(Insert(0, L"item"));
    std::vector<std::vector<std::wstring>> expected(4, std::vector<std::wstring>(3));
    auto setText = [&](int k, int column, const wchar_t* text) {
        ASSERT_EQ(SetCellText(items[k], column, text), 1);
        expected[k][column] = text;
    };
    for (int k = 0; k < 4; ++k) {
        setText(k, 1, L"EaInformationLength=0(0x0)");
        setText(k, 2, L"12,345");
    }
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a shorter text", [&] { setText(0, 1, L"FA=32"); }},
        {"the same text again", [&] { setText(1, 1, L"EaInformationLength=0(0x0)"); }},
        {"an empty text", [&] { setText(2, 2, L""); }},
        {"a long text", [&] { setText(3, 2, std::wstring(300, L'z').c_str()); }},
        {"the text of another column", [&] { setText(1, 2, L"EaInformationLength=0(0x0)"); }},
        {"a callback text", [&] {
             TVITEMW tv = {};
             tv.mask = TVIF_TEXT | TLIF_COLUMN;
             tv.hItem = H(items[3]);
             tv.cChildren = 1;
             tv.pszText = LPSTR_TEXTCALLBACKW;
             ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
             expected[3][1] = L"";
         }},
        {"an image", [&] {
             TVITEMW tv = {};
             tv.mask = TVIF_IMAGE | TLIF_COLUMN;
             tv.hItem = H(items[0]);
             tv.cChildren = 2;
             tv.iImage = 3;
             ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
             EXPECT_EQ(GetCell(items[0], 2, TVIF_IMAGE).iImage, 3);
         }},
        {"a text after the image", [&] { setText(0, 2, L"12,345"); }},
        {"a lent text", [&] { LentCellText(items[1], 2); }},
        {"an item deleted", [&] {
             ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(items[2])), 1);
             items.erase(items.begin() + 2);
             expected.erase(expected.begin() + 2);
         }},
    };
    for (const auto& step : steps) {
        step.change();
        for (size_t k = 0; k < items.size(); ++k) {
            for (int column : {1, 2}) EXPECT_EQ(CellText(items[k], column), expected[k][column]) << step.name;
        }
        EXPECT_EQ(CheckTreeListInvariants(tree), L"") << step.name;
    }
    DestroyTree();
    EXPECT_EQ(g_treeListLiveBlocks, before);
}

// A cell starts with its item's bits 0x11, also when only its text is set;
// a cell whose text was set before keeps the state it started with.
TEST_F(StorageTest, ACellStartsWithItsItemsStateWhateverSetsItsText) {
    FakeColumns({100, 60});
    const uint32_t bold = Insert(0, L"bold");
    const uint32_t plain = Insert(0, L"plain");
    TVITEMW tv = {};
    tv.mask = TVIF_STATE;
    tv.hItem = H(bold);
    tv.state = tv.stateMask = TVIS_BOLD;
    ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    ASSERT_EQ(SetCellText(bold, 1, L"text"), 1);
    ASSERT_EQ(SetCellText(plain, 1, L"text"), 1);
    tv.hItem = H(plain);
    ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    EXPECT_EQ(GetCell(bold, 1, TVIF_STATE | TVIF_IMAGE).state, static_cast<UINT>(TVIS_BOLD));
    const TVITEMW cell = GetCell(plain, 1, TVIF_STATE | TVIF_IMAGE);
    EXPECT_EQ(cell.state, 0u);
    EXPECT_EQ(cell.iImage, I_IMAGENONE);
    EXPECT_EQ(CellOf(S(), plain, 1)->State, 0u);
    EXPECT_EQ(CellOf(S(), bold, 1)->State, static_cast<UINT>(TVIS_BOLD));
    Check();
}

// Reading a cell that has none makes the cell, as a new record would be
// made, but compact: reading every row (an export) takes no record for
// each empty cell. The cell made reads as a new record does, also through
// a lent text and once it has a record; a cell given an empty text differs
// from it as before (its text is stored).
TEST_F(StorageTest, ReadingAMissingCellMakesItWithoutARecord) {
    FakeColumns({100, 60, 60});
    const uint32_t a = Insert(0, L"a");
    const uint32_t b = Insert(0, L"b");
    for (int column : {1, 2}) EXPECT_EQ(CellText(a, column), L"");
    EXPECT_TRUE(S().ItemTables[1].Cells[a].IsCompact());
    EXPECT_TRUE(S().ItemTables[2].Cells[a].IsCompact());
    Check();
    const TVITEMW read = GetCell(a, 1, TVIF_STATE | TVIF_IMAGE);
    EXPECT_EQ(read.state, 0u);
    EXPECT_EQ(read.iImage, I_IMAGENONE);

    ASSERT_EQ(SetCellText(b, 1, L""), 1);
    const TVITEMW lentRead = GetCell(a, 1, TVIF_TEXT | TLIF_DIRECTTEXT);
    const TVITEMW lentSet = GetCell(b, 1, TVIF_TEXT | TLIF_DIRECTTEXT);
    ASSERT_TRUE(lentRead.pszText && lentSet.pszText);
    EXPECT_EQ(std::wstring(lentRead.pszText), L"");
    EXPECT_EQ(lentRead.cchTextMax, 0) << "a cell made by reading has no text";
    EXPECT_EQ(std::wstring(lentSet.pszText), L"");
    EXPECT_EQ(lentSet.cchTextMax, 1) << "an empty text set is stored";
    const TreeListSubItem* record = CellOf(S(), a, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Text, nullptr);
    EXPECT_EQ(record->Image, I_IMAGENONE);
    // A text written to a cell made by reading replaces its empty one.
    ASSERT_EQ(SetCellText(a, 1, L"later"), 1);
    EXPECT_EQ(CellText(a, 1), L"later");
    Check();
}

// The caller data area is made on the first TLM_GETEXTRAPTR, zero-filled,
// and stays where it is with its content until its item is deleted; a
// request the memory cannot serve answers 0 and changes nothing. Small
// areas come from a pool, large ones from the heap.
TEST_F(StorageTest, ACallerAreaIsMadeOnFirstRequestAndStaysUntilItsItemIsDeleted) {
    for (const size_t size : {size_t{40}, size_t{5000}}) {
        const long before = Recreate();
        ASSERT_EQ(Send(TLM_SETEXTRASIZE, 0, static_cast<LPARAM>(size)), static_cast<LRESULT>(size));
        const uint32_t top = Insert(0, L"top");
        const std::vector<uint32_t> kids = InsertChildren(top, 3);
        g_treeListAllocBudget = 0;
        EXPECT_EQ(Area(kids[1]), nullptr);
        g_treeListAllocBudget = -1;
        Check();
        BYTE* area = Area(kids[1]);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(static_cast<size_t>(std::count(area, area + size, 0)), size);
        std::fill(area, area + size, 0x5A);
        const struct {
            const char* name;
            std::function<void()> change;
        } events[] = {
            {"sorted", [&] { Send(TVM_SORTCHILDREN, 0, L(top)); }},
            {"tables grown", [&] { InsertChildren(top, 500); }},
            {"a sibling deleted", [&] { Send(TVM_DELETEITEM, 0, L(kids[0])); }},
            {"another area made", [&] { ASSERT_NE(Area(kids[2]), nullptr); }},
        };
        for (const auto& event : events) {
            event.change();
            EXPECT_EQ(Area(kids[1]), area) << event.name;
            EXPECT_EQ(static_cast<size_t>(std::count(area, area + size, 0x5A)), size) << event.name;
            EXPECT_EQ(CheckTreeListInvariants(tree), L"") << event.name;
        }
        ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(kids[1])), 1);
        BYTE* fresh = Area(Insert(top, L"new"));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(static_cast<size_t>(std::count(fresh, fresh + size, 0)), size);
        Check();
        DestroyTree();
        EXPECT_EQ(g_treeListLiveBlocks, before) << size;
    }
}

// Past the first table chunk: numbers, texts, cells and rows cross the
// chunk boundary; a chunk that cannot be had fails only that insertion; and
// emptying a list this large gives back all but the tables' directories.
TEST_F(StorageTest, TablesBeyondTheFirstChunk) {
    Recreate();
    FakeColumns({100, 60});
    const long empty = g_treeListLiveBlocks;
    const uint32_t top = Insert(0, L"top");
    for (uint32_t n = 2; n < kTableChunkEntries; ++n) ASSERT_EQ(Insert(top, L"x"), n);
    g_treeListAllocBudget = 0;
    EXPECT_EQ(Insert(top, L"refused"), 0u);
    g_treeListAllocBudget = -1;
    EXPECT_EQ(Send(TVM_GETCOUNT), static_cast<LRESULT>(kTableChunkEntries - 1));
    Check();
    const uint32_t last = kTableChunkEntries + 2000;
    for (uint32_t n = kTableChunkEntries; n <= last; ++n) {
        ASSERT_EQ(Insert(top, (L"item " + std::to_wstring(n)).c_str()), n);
        ASSERT_EQ(SetCellText(n, 1, (L"cell " + std::to_wstring(n % 7)).c_str()), 1);
    }
    ASSERT_TRUE(Expand(top));
    EXPECT_EQ(Text(kTableChunkEntries), L"item " + std::to_wstring(kTableChunkEntries));
    EXPECT_EQ(Text(kTableChunkEntries - 1), L"x");
    EXPECT_EQ(CellText(last, 1), L"cell " + std::to_wstring(last % 7));
    const std::vector<uint32_t> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(last));
    EXPECT_EQ(rows[kTableChunkEntries - 1], kTableChunkEntries);   // the last row of the row table's first chunk
    EXPECT_EQ(rows[kTableChunkEntries], kTableChunkEntries + 1);
    EXPECT_EQ(rows.back(), last);
    Check();
    ASSERT_EQ(Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)), 1);
    EXPECT_EQ(g_treeListLiveBlocks, empty);
    EXPECT_EQ(Insert(0, L"again"), last + 1);
    EXPECT_EQ(Text(last + 1), L"again");
    Check();
}

}  // namespace
