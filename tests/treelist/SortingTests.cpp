// Sorting children by text, by lParam and by item.
#include "TreeListTestSupport.h"

#include <algorithm>
#include <random>
#include <set>

using namespace tltest;

namespace {

// Each test inserts children in a known disorder, sorts through a window message and then compares
// the sibling order, or the rows shown where expansion matters.
class SortingTest : public TreeListFixture {
protected:
    // Reads one level only, in the current sibling order; 0 stands for the top level.
    std::vector<std::wstring> Texts(uint32_t item) const {
        std::vector<std::wstring> texts;
        for (uint32_t n : Children(item)) texts.push_back(Text(n));
        return texts;
    }
    // Item 0 is turned into TVI_ROOT, and the recursion flag travels in wParam.
    LRESULT SortByText(uint32_t item, bool recurse = false) {
        return Send(TVM_SORTCHILDREN, recurse, item ? L(item) : reinterpret_cast<LPARAM>(TVI_ROOT));
    }
};

TEST_F(SortingTest, SortingByTextFoldsAsciiCase) {
    Insert(0, L"A");
    Insert(0, L"c");
    Insert(0, L"B");
    EXPECT_EQ(SortByText(0), 1);
    EXPECT_EQ(Texts(0), (std::vector<std::wstring>{L"A", L"B", L"c"}));
    Check();
}

TEST_F(SortingTest, BadParentsAndEmptyLists) {
    const uint32_t leaf = Insert(0, L"leaf");
    // A leaf has nothing to sort, which still counts as success; an unknown item, a missing
    // structure and a missing function each answer 0.
    EXPECT_EQ(SortByText(leaf), 1);
    EXPECT_EQ(Send(TVM_SORTCHILDREN, 0, 999), 0);
    EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, 0), 0);
    TVSORTCB noFunction = {TVI_ROOT, nullptr, 0};
    EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&noFunction)), 0);
}

TEST_F(SortingTest, OneChildWithoutRecursionLeavesItsChildrenAlone) {
    const uint32_t top = Insert(0, L"top");
    const uint32_t only = Insert(top, L"only");
    InsertChildren(only, 0);
    Insert(only, L"z");
    Insert(only, L"a");
    EXPECT_EQ(SortByText(top), 1);
    EXPECT_EQ(Texts(only), (std::vector<std::wstring>{L"z", L"a"}));
    // A single child needs no reordering itself, but a recursive sort must still go down into it.
    EXPECT_EQ(SortByText(top, true), 1);
    EXPECT_EQ(Texts(only), (std::vector<std::wstring>{L"a", L"z"}));
    Check();
}

TEST_F(SortingTest, RecursionSortsEveryLevelAndRebuildsTheRowsOnce) {
    const uint32_t top = Insert(0, L"top");
    const uint32_t b = Insert(top, L"b");
    const uint32_t a = Insert(top, L"a");
    Insert(b, L"b2");
    Insert(b, L"b1");
    Insert(a, L"a2");
    Insert(a, L"a1");
    Expand(top);
    Expand(a);
    Expand(b);
    EXPECT_EQ(SortByText(0, true), 1);
    std::vector<std::wstring> rows;
    for (uint32_t n : Rows()) rows.push_back(Text(n));
    // Rows run depth first, so each sorted item is followed by its own sorted children before the
    // next sibling.
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"top", L"a", L"a1", L"a2", L"b", L"b1", L"b2"}));
    Check();
}

TEST_F(SortingTest, SortingACollapsedItemLeavesTheRows) {
    const uint32_t top = Insert(0, L"top");
    Insert(top, L"b");
    Insert(top, L"a");
    Insert(0, L"next");
    const auto rows = Rows();
    EXPECT_EQ(SortByText(top), 1);
    // The children of a collapsed item have no rows, so the row list stays the same although the
    // sibling order below top changes.
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Texts(top), (std::vector<std::wstring>{L"a", L"b"}));
    Check();
}

TEST_F(SortingTest, CallbackTextsAreAskedFromTheParent) {
    AnswerTextsWith([](LPARAM letter) { return std::wstring(1, static_cast<wchar_t>(letter)); });
    // The letter is stored as lParam, and the parent builds the text from it when asked; the
    // control has no text of its own to compare.
    for (wchar_t letter : std::wstring(L"dbeac")) InsertCallback(letter);
    EXPECT_EQ(SortByText(0), 1);
    std::wstring order;
    for (uint32_t n : Children(0)) order += static_cast<wchar_t>(S().ItemTables[0].Items[n]->Param);
    EXPECT_EQ(order, L"abcde");
    EXPECT_FALSE(parent->Of(TVN_GETDISPINFOW).empty());
    Check();
}

// Positive when b is larger, which puts larger values first. The values 1 to 5 used here cannot
// overflow the subtraction.
int CALLBACK Descending(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }

TEST_F(SortingTest, SortingByLParam) {
    for (int param : {5, 1, 4, 2, 3}) {
        TVINSERTSTRUCTW insert = Insertion(0, TVI_LAST, TVIF_PARAM);
        insert.item.lParam = param;
        InsertItem(insert);
    }
    TVSORTCB sort = {TVI_ROOT, Descending, 0};
    EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)), 1);
    std::vector<LPARAM> params;
    for (uint32_t n : Children(0)) params.push_back(S().ItemTables[0].Items[n]->Param);
    EXPECT_EQ(params, (std::vector<LPARAM>{5, 4, 3, 2, 1}));
    Check();
}

// This callback receives item handles rather than lParam values. Numbers rise in insertion order,
// so descending numbers mean the reverse of that order.
int CALLBACK ByItemNumberDescending(HWND, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, LPARAM) {
    return static_cast<int>(Num(b)) - static_cast<int>(Num(a));
}

TEST_F(SortingTest, SortingByItem) {
    const std::vector<uint32_t> items = InsertChildren(0, 6);
    TLSORTCB sort = {TVI_ROOT, ByItemNumberDescending, 0};
    EXPECT_EQ(Send(TLM_SORTBYFUNCTION, 0, reinterpret_cast<LPARAM>(&sort)), 1);
    EXPECT_EQ(Children(0), std::vector<uint32_t>(items.rbegin(), items.rend()));
    Check();
}

TEST_F(SortingTest, TwoHundredChildrenOutgrowTheFirstWorkingArray) {
    const uint32_t top = Insert(0, L"top");
    std::vector<std::wstring> texts;
    // Gives 1000, 1919, 1838 and so on. All texts have four digits, so text order equals numeric
    // order, and 7919 shares no factor with 1000, so the 200 texts are distinct.
    for (int k = 0; k < 200; ++k) texts.push_back(std::to_wstring((k * 7919) % 1000 + 1000));
    for (const std::wstring& t : texts) Insert(top, t.c_str());
    Expand(top);
    EXPECT_EQ(SortByText(top), 1);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(Texts(top), texts);
    Check();
}

// Any comparison answers, consistent or not, leave every child linked once.
int g_mode = 0;
// Default-seeded, so mode 3 yields the same sequence of answers in each run.
std::mt19937 g_random;
int CALLBACK Inconsistent(LPARAM, LPARAM, LPARAM) {
    switch (g_mode) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        // The remainder is 0 to 2; it is cast to int before the subtraction, so that 0 becomes -1
        // instead of wrapping around as unsigned.
        default: return static_cast<int>(g_random() % 3) - 1;
    }
}

TEST_F(SortingTest, AnyComparisonAnswersKeepEveryChildOnce) {
    for (int count : {2, 3, 7, 200, 1000}) {
        // The global is itself the loop counter, because the comparison function reads it to pick
        // its answer.
        for (g_mode = 0; g_mode < 4; ++g_mode) {
            Create();
            const std::vector<uint32_t> items = InsertChildren(0, count);
            TVSORTCB sort = {TVI_ROOT, Inconsistent, 0};
            EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)), 1);
            const std::vector<uint32_t> sorted = Children(0);
            EXPECT_EQ(std::set<uint32_t>(sorted.begin(), sorted.end()), std::set<uint32_t>(items.begin(), items.end()))
                << count << " mode " << g_mode;
            // The sets above show that no child is lost or foreign but hide duplicates; the size
            // catches a child linked twice.
            EXPECT_EQ(sorted.size(), items.size());
            Check();
        }
    }
}

TEST_F(SortingTest, ANestedSortFromAComparisonIsRefused) {
    InsertChildren(0, 10);
    // A member function of a local class cannot use the automatic variables around it, so the
    // window and the result are static. Statics keep their values between runs, hence the
    // assignments below.
    static HWND control;
    static LRESULT nested;
    control = tree;
    nested = -1;
    struct Local {
        static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM) {
            // Only the first comparison sends the nested sort, since its answer replaces the -1. A
            // final 0 therefore shows both that the comparison ran and that the nested sort was
            // refused.
            if (nested == -1) nested = ::SendMessageW(control, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
            return static_cast<int>(a - b);
        }
    };
    TVSORTCB sort = {TVI_ROOT, Local::Compare, 0};
    EXPECT_EQ(Send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)), 1);
    EXPECT_EQ(nested, 0);
    Check();
}

TEST_F(SortingTest, ShowSelectionAlwaysScrollsTheSelectionIntoViewAfterASort) {
    Create(TVS_HASBUTTONS | TVS_SHOWSELALWAYS);
    for (int k = 0; k < 40; ++k) Insert(0, std::to_wstring(100 + k).c_str());
    const uint32_t z = Insert(0, L"0");   // sorts first
    SetClientRows(10);
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(z)), 1);
    // The item is the last of 41 rows with 10 in view: 41 - 10 = 31.
    ASSERT_EQ(S().TopRow, 31);
    EXPECT_EQ(SortByText(0), 1);
    // The sort moves the selected item from the last row to the first, and the view has to follow
    // it.
    EXPECT_EQ(S().TopRow, 0);
    Check();
}

}  // namespace
