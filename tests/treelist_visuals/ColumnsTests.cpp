// Column layout and width bookkeeping: fixed and weighted columns,
// insertion and deletion with their cell tables and column references.
#include "Columns.h"
#include "VisualsTestSupport.h"

#include <numeric>

using namespace tltest;

namespace {

// Fixture for the column tests. The helpers go through window messages where they can, while S()
// gives direct access to the control's state, so a test can compare what a message reports with
// what is stored.
class ColumnTest : public TreeListFixture {
protected:
    // A new client width, as the window receives it.
    void ResizeClient(int width) {
        // Sending WM_SIZE directly changes only the width the control works with; the height is
        // passed back unchanged. The assertion stops just this helper, not the calling test.
        Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, S().ClientHeight));
        ASSERT_EQ(S().ClientWidth, width);
    }
    // Adds up the stored widths column by column, independently of the control's own WeightedWidth
    // total, so that the two can be checked against each other.
    int WeightedSum() const {
        int sum = 0;
        for (uint32_t c = 0; c < S().ColumnCount; ++c) {
            if (S().Columns[c].Weight) sum += S().Columns[c].Width;
        }
        return sum;
    }
    std::wstring CellText(uint32_t n, int column) const {
        wchar_t buffer[64] = {};
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT | TLIF_COLUMN;
        tv.hItem = H(n);
        tv.pszText = buffer;
        tv.cchTextMax = 64;
        tv.cChildren = column;
        if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return L"<none>";
        return buffer;
    }
    // The counterpart of CellText. The cast is needed because TVITEMW uses one non-const pointer
    // for both reading and writing.
    void SetCellText(uint32_t n, int column, LPCWSTR text) const {
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT | TLIF_COLUMN;
        tv.hItem = H(n);
        tv.pszText = const_cast<LPWSTR>(text);
        tv.cChildren = column;
        ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
    }
};

// The six widths add up to 1056. Every case builds a new control, because the client width it
// starts with decides where the last edge goes.
TEST_F(ColumnTest, TheApplicationsSixColumns) {
    const struct {
        int clientWidth;
        int end;
    } cases[] = {{1200, 1055}, {1057, 1055}, {1056, 1056}, {800, 1056}};
    const int widths[] = {200, 88, 88, 200, 280, 200};
    for (const auto& c : cases) {
        Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, c.clientWidth, 300);
        for (int i = 0; i < 6; ++i) {
            // The last argument is the format: 0 for the first two columns and 1, right-aligned,
            // from column 2 on. No minimum width is passed, yet column 3 reports 16 below.
            EXPECT_EQ(AddColumn(tree, i, L"column", widths[i], 0, 0, i < 2 ? 0 : 1), i);
        }
        // An inner edge lies one pixel before the sum of the widths: 200 gives 199, and 200 + 88
        // gives 287. The last edge is 1055 while the client is wider than 1056; at 1056 or less it
        // is the full 1056.
        EXPECT_EQ(Edges(S()), (std::vector<int>{0, 199, 287, 375, 575, 855, c.end})) << c.clientWidth;
        // The entry after the last edge lies one past the client width, whether or not the columns
        // fill the client.
        EXPECT_EQ(S().ColumnX[7], c.clientWidth + 1);
        EXPECT_EQ(S().FixedWidthTotal, 1056);
        EXPECT_EQ(S().WeightedColumnCount, 0);
        EXPECT_EQ(S().Columns[2].Align, DT_RIGHT);
        EXPECT_EQ(S().Columns[0].Align, DT_LEFT);
        EXPECT_EQ(S().Columns[3].MinWidth, 16);
        EXPECT_EQ(Send(TLM_GETCOLTOTAL), 6);
        Check();
    }
}

TEST_F(ColumnTest, TheLastEdgeReachesTheClientWidth) {
    Create(TVS_HASBUTTONS, 500, 200);
    AddColumn(tree, 0, L"a", 400);
    AddColumn(tree, 1, L"b", 100);
    // 400 + 100 fills the client of 500 exactly, so the last edge is 500 and not 499, while the
    // inner edge keeps its one pixel offset at 399.
    EXPECT_EQ(Edges(S()), (std::vector<int>{0, 399, 500}));
}

TEST_F(ColumnTest, AThirtyThirdColumnIsRefused) {
    // Index 100 lies past the end each time, so the column is appended and the returned index is
    // the previous column count.
    for (int c = 0; c < TL_MAX_COLUMNS; ++c) ASSERT_EQ(AddColumn(tree, 100, L"c", 10), c);
    const std::vector<int> edges = Edges(S());
    // Index 0 is used because a half-done insertion there would shift everything. The count, the
    // edges and the header's own item count must all be as they were.
    EXPECT_EQ(AddColumn(tree, 0, L"one too many", 10), -1);
    EXPECT_EQ(Send(TLM_GETCOLTOTAL), TL_MAX_COLUMNS);
    EXPECT_EQ(Edges(S()), edges);
    EXPECT_EQ(::SendMessageW(reinterpret_cast<HWND>(Send(TLM_GETHEADERWINDOW)), HDM_GETITEMCOUNT, 0, 0),
              TL_MAX_COLUMNS);
    Check();
}

TEST_F(ColumnTest, WeightedColumnsShareTheFreeWidth) {
    Create(TVS_HASBUTTONS, 500, 200);
    AddColumn(tree, 0, L"fixed", 100);
    // The first weighted column takes all the free width...
    EXPECT_EQ(AddColumn(tree, 1, L"one", 0, 1), 1);
    EXPECT_EQ(Widths(S()), (std::vector<int>{100, 400}));
    // ...a second one of weight 3 three quarters of it, from the first.
    EXPECT_EQ(AddColumn(tree, 2, L"three", 0, 3), 2);
    // 500 - 100 leaves 400 to share by weights 1 and 3: 400 * 1 / 4 = 100 and 400 * 3 / 4 = 300.
    EXPECT_EQ(Widths(S()), (std::vector<int>{100, 100, 300}));
    EXPECT_EQ(S().WeightedWidth, 400);
    EXPECT_EQ(S().ColumnWeightSum, 4);
    EXPECT_EQ(S().WeightedColumnCount, 2);
    EXPECT_EQ(S().ColumnX[3], 500);
    // The header shows the display widths.
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 2, -1), 300);

    // The remainders of a resize land where the client width puts them.
    const struct {
        int width;
        int one, three;
    } steps[] = {{510, 102, 308}, {521, 105, 316}, {500, 99, 301}};
    // The steps run in order on one control, and each starts from the widths the last one left. At
    // 510 the free width is 410, with exact shares of 102.5 and 307.5. Back at 500 the result is
    // 99 and 301, not the 100 and 300 of the start, so the split depends on the path taken.
    for (const auto& step : steps) {
        ResizeClient(step.width);
        EXPECT_EQ(S().Columns[1].Width, step.one) << step.width;
        EXPECT_EQ(S().Columns[2].Width, step.three) << step.width;
        EXPECT_EQ(S().ColumnX[3], step.width);
    }
}

TEST_F(ColumnTest, ResizingNeverLosesOrCreatesAPixel) {
    Create(TVS_HASBUTTONS, 600, 200);
    AddColumn(tree, 0, L"fixed", 120);
    AddColumn(tree, 1, L"a", 0, 1);
    AddColumn(tree, 2, L"b", 0, 3);
    AddColumn(tree, 3, L"fixed", 60);
    AddColumn(tree, 4, L"c", 0, 7);
    // The two fixed columns, 120 + 60. The remaining width is shared by weights 1, 3 and 7, which
    // add up to 11.
    const int fixed = 180;
    ASSERT_EQ(WeightedSum(), 600 - fixed);
    // Grow and shrink by many different amounts, the window's width wandering
    // between 400 and 1650 (every weighted column stays above its minimum).
    unsigned seed = 12345;
    int width = 600;
    for (int step = 0; step < 400; ++step) {
        // Unsigned arithmetic wraps by definition, and the seed is a constant, so each run goes
        // through the same sequence of widths and a reported step can be reproduced.
        seed = seed * 1103515245 + 12345;
        // The remainder is 0 to 300, so the change is between -150 and 150. At the lower limit of
        // 400 the free width is 220, and the column of weight 1 has a share of 20.
        const int delta = static_cast<int>((seed >> 16) % 301) - 150;
        width = std::clamp(width + delta, 400, 1650);
        ResizeClient(width);
        // Fatal assertions, because a wrong width would carry over into all later steps and hide
        // the one where it arose.
        ASSERT_EQ(WeightedSum(), width - fixed) << "step " << step << " width " << width;
        ASSERT_EQ(S().WeightedWidth, width - fixed);
        ASSERT_EQ(S().FixedWidthTotal, fixed);
        ASSERT_EQ(S().ColumnX[5], width);
        for (uint32_t c = 0; c < 5; ++c) {
            if (!S().Columns[c].Weight) continue;
            // Every weighted column keeps close to its share.
            const double share = (width - fixed) * S().Columns[c].Weight / 11.0;
            // Rounding differences may build up from one resize to the next, so a column may be up
            // to 8 pixels off its exact share, although the sum must be exact.
            ASSERT_NEAR(S().Columns[c].Width, share, 8.0) << "column " << c << " step " << step;
        }
    }
}

TEST_F(ColumnTest, AWeightedColumnInsertedInFrontTakesItsShareFromTheOthers) {
    Create(TVS_HASBUTTONS, 400, 200);
    AddColumn(tree, 0, L"a", 0, 1);
    AddColumn(tree, 1, L"b", 0, 1);
    ASSERT_EQ(Widths(S()), (std::vector<int>{200, 200}));
    EXPECT_EQ(AddColumn(tree, 0, L"new", 0, 2), 0);
    // The new column has weight 2 of 4 and gets 400 * 2 / 4 = 200. The two old ones give up 100
    // each.
    EXPECT_EQ(Widths(S()), (std::vector<int>{200, 100, 100}));
    EXPECT_EQ(S().WeightedWidth, 400);
    EXPECT_EQ(WeightedSum(), 400);
    EXPECT_EQ(S().ColumnX[3], 400);
    EXPECT_EQ(HeaderText(tree, 0), L"new");
    EXPECT_EQ(HeaderText(tree, 2), L"b");
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 2, -1), 100);
    // A fixed column in the middle takes its width from the weighted ones.
    EXPECT_EQ(AddColumn(tree, 1, L"fixed", 80), 1);
    // 400 - 80 leaves 320 for weights 2, 1 and 1, which gives 160, 80 and 80. The fixed column
    // stands at index 1, between them.
    EXPECT_EQ(Widths(S()), (std::vector<int>{160, 80, 80, 80}));
    EXPECT_EQ(S().WeightedWidth, 320);
    EXPECT_EQ(S().FixedWidthTotal, 80);
}

TEST_F(ColumnTest, RemovingAColumnGivesItsWidthToTheWeightedOnes) {
    Create(TVS_HASBUTTONS, 400, 200);
    AddColumn(tree, 0, L"a", 0, 1);
    AddColumn(tree, 1, L"fixed", 100);
    AddColumn(tree, 2, L"b", 0, 1);
    ASSERT_EQ(WeightedSum(), 300);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 1), 1);
    EXPECT_EQ(WeightedSum(), 400);
    EXPECT_EQ(S().FixedWidthTotal, 0);
    EXPECT_EQ(S().ColumnX[2], 400);
    // Two columns are left after the first removal, so index 2 no longer exists and the message
    // answers 0 without changing anything.
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 2), 0);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    // The only weighted column left gets the whole client width, whatever its weight.
    EXPECT_EQ(Widths(S()), (std::vector<int>{400}));
    EXPECT_EQ(S().WeightedColumnCount, 1);
    EXPECT_EQ(S().ColumnWeightSum, 1);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    EXPECT_EQ(S().WeightedWidth, 0);
    EXPECT_EQ(S().WeightedColumnCount, 0);
    Check();
}

TEST_F(ColumnTest, InsertingAtZeroKeepsTheItemTextsInColumnZero) {
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    AddColumn(tree, 0, L"Name", 100);
    AddColumn(tree, 1, L"Size", 60);
    const uint32_t item = Insert(0, L"file");
    // A text in column 1 and a selection there, so the test sees both the cell table and the
    // column reference move with "Size".
    SetCellText(item, 1, L"12");
    ASSERT_EQ(Send(TLM_CHOOSECELL, 1, L(item)), 1);
    ASSERT_EQ(S().SelectedColumn, 1u);

    EXPECT_EQ(AddColumn(tree, 0, L"New", 50), 0);
    EXPECT_EQ(HeaderText(tree, 0), L"New");
    EXPECT_EQ(HeaderText(tree, 1), L"Name");
    EXPECT_EQ(HeaderText(tree, 2), L"Size");
    // Only the headers move at index 0. The item texts stay in column 0 and now stand under "New",
    // while the table of "Size" moves from 1 to 2.
    EXPECT_EQ(Text(item), L"file");
    // The old tree column's header stands over an empty table.
    EXPECT_EQ(CellOf(S(), item, 1), nullptr);
    EXPECT_EQ(CellText(item, 2), L"12");
    EXPECT_EQ(S().SelectedColumn, 2u);
    EXPECT_EQ(Widths(S()), (std::vector<int>{50, 100, 60}));
    Check();

    // Removing column 0 drops the table at 1: the cells stay with "Size".
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    EXPECT_EQ(HeaderText(tree, 0), L"Name");
    EXPECT_EQ(CellText(item, 1), L"12");
    EXPECT_EQ(S().SelectedColumn, 1u);
    Check();
}

TEST_F(ColumnTest, RemovingTheSelectedColumnSelectsColumnZero) {
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    for (int c = 0; c < 4; ++c) AddColumn(tree, c, L"c", 50);
    Insert(0, L"first");
    const uint32_t second = Insert(0, L"second");
    // The second item is chosen so that a selection falling back to the first row would be
    // noticed.
    ASSERT_EQ(Send(TLM_CHOOSECELL, 2, L(second)), 1);
    ASSERT_EQ(S().SelectedColumn, 2u);

    // A column left of the selection: the same cell stays selected.
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 1), 1);
    EXPECT_EQ(S().SelectedItem, second);
    EXPECT_EQ(S().SelectedColumn, 1u);
    // The selected column itself: column 0 of the same item.
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 1), 1);
    EXPECT_EQ(S().SelectedItem, second);
    EXPECT_EQ(S().SelectedColumn, 0u);
    EXPECT_EQ(Send(TLM_GETCOLTOTAL), 2);
    Check();
}

TEST_F(ColumnTest, TheInsertMarkRowIsColouredInANewColumn) {
    AddColumn(tree, 0, L"a", 100);
    const uint32_t item = Insert(0, L"item");
    // The insert mark is a row with an index of its own, different from the item it was requested
    // for. That index is needed to look up its cell below.
    const auto mark = static_cast<uint32_t>(Send(TVM_SETINSERTMARK, 0, L(item)));
    ASSERT_NE(mark, 0u);
    EXPECT_EQ(AddColumn(tree, 1, L"b", 100), 1);
    const TreeListSubItem* cell = CellOf(S(), mark, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->Flags & kFlagOwnBkColor);
    EXPECT_EQ(cell->BkColor, S().Colors[TLCS_INSERT_ROW]);
    // The ordinary item gets no cell in the new column; only the mark row needs one, to carry its
    // colour.
    EXPECT_EQ(CellOf(S(), item, 1), nullptr);
    Check();
}

TEST_F(ColumnTest, MeasuringFindsTheWidestContentOfTheRows) {
    AddColumn(tree, 0, L"Name", 100);
    AddColumn(tree, 1, L"Size", 100);
    const uint32_t top = Insert(0, L"top");
    const uint32_t child = Insert(top, L"child");
    // The child counts for the measurement only as a visible row, so its parent has to be
    // expanded.
    Expand(top);
    // The widths painting would have measured.
    S().ItemTables[0].Items[top]->TextWidth = 30;
    S().ItemTables[0].Items[child]->TextWidth = 25;
    SetCellText(child, 1, L"size");
    CellOf(S(), child, 1)->TextWidth = 70;
    const int indent = S().Indent;
    ASSERT_EQ(S().RootLines, 1);
    // The child sits one level deep: one indent for its level, 25 for the text, 8 for the margins
    // and one indent for the root lines. The parent's text is longer, but it has one indent less.
    EXPECT_EQ(MeasureColumnContent(S(), 0), 1 * indent + 25 + 8 + indent);
    EXPECT_EQ(MeasureColumnContent(S(), 1), 70 + 8);
    // There is no column 2, and the answer is 0 rather than the bare margins.
    EXPECT_EQ(MeasureColumnContent(S(), 2), 0);
    Send(TVM_SETEXTENDEDSTYLE, TLX_GRID, TLX_GRID);
    EXPECT_EQ(MeasureColumnContent(S(), 0), 1 * indent + 25 + 8 + indent + 1);
}

TEST_F(ColumnTest, HiddenRowsAreNotMeasured) {
    AddColumn(tree, 0, L"Name", 100);
    const uint32_t top = Insert(0, L"top");
    const uint32_t child = Insert(top, L"child");
    S().ItemTables[0].Items[top]->TextWidth = 30;
    S().ItemTables[0].Items[child]->TextWidth = 300;
    // The parent stays collapsed, so the child's 300 pixels do not count and the parent's own 30
    // decide.
    EXPECT_EQ(MeasureColumnContent(S(), 0), 30 + 8 + S().Indent);
}

}  // namespace
