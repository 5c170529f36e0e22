// The header window: its life with the columns, its height, the divider
// notifications it sends (as WM_NOTIFY from control id 1, and through a
// real drag), clicks passed to the parent, and the column messages.
#include "Columns.h"
#include "SharedVisuals.h"
#include "TestSupport.h"
#include "VisualsTestSupport.h"

using namespace tltest;

namespace {

// Fixture for the header tests. Notify plays the part of the header window towards the control,
// and HeaderWidth asks for a width by message, so a test can see whether the header and the stored
// columns agree.
class HeaderTest : public TreeListFixture {
protected:
    HWND Header() const { return reinterpret_cast<HWND>(Send(TLM_GETHEADERWINDOW)); }
    // Sends a header notification as the header does; *cxy is the tracked
    // width going in and the width the control leaves there coming out.
    LRESULT Notify(UINT code, int column, int* cxy = nullptr, int button = 0) const {
        // Both structures live on the stack. That is enough because the message is sent and not
        // posted: the control is finished with them when Send returns.
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        item.cxy = cxy ? *cxy : 0;
        NMHEADERW nm = {};
        nm.hdr.hwndFrom = Header();
        // The control id of the header. It is also passed as wParam below, as WM_NOTIFY requires.
        nm.hdr.idFrom = 1;
        nm.hdr.code = code;
        nm.iItem = column;
        nm.iButton = button;
        nm.pitem = &item;
        const LRESULT result = Send(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm));
        // Hands back the width the control may have corrected, which the real header would go on
        // to use.
        if (cxy) *cxy = item.cxy;
        return result;
    }
    void AddColumns(const std::vector<int>& widths) {
        for (size_t c = 0; c < widths.size(); ++c) {
            // Each column is added at the end, so the order of the widths is the order of the
            // columns. The returned index confirms it.
            ASSERT_EQ(AddColumn(tree, c, L"col", widths[c]), static_cast<int>(c));
        }
    }
    // The -1 is the default for a missing column, which no real width can be mistaken for.
    int HeaderWidth(int column) const { return static_cast<int>(Send(TLM_GETCOLWIDTH, column, -1)); }
};

TEST_F(HeaderTest, TheFirstColumnMakesTheHeaderAndTheLastTakesItAway) {
    EXPECT_EQ(Header(), nullptr);
    EXPECT_EQ(S().HeaderHeight, 0);
    // The images and the font are set while there is no header yet, so the header has to pick up
    // the image list when the first column creates it.
    HIMAGELIST images = MakeImageList(16, 16);
    Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(SYSTEM_FIXED_FONT)));

    AddColumn(tree, 0, L"Name", 120);
    HWND header = Header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(testsupport::ClassName(header), L"SysHeader32");
    EXPECT_EQ(::GetDlgCtrlID(header), 1);
    EXPECT_EQ(::GetParent(header), tree);
    // The mask keeps the window style bits in the high word and the two lowest header style bits.
    // Other header styles are left out of the comparison.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(header, GWL_STYLE)) & 0xFFFF0003u,
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE | HDS_BUTTONS));
    RECT rc;
    ::GetWindowRect(header, &rc);
    EXPECT_EQ(rc.bottom - rc.top, ::GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(rc.right - rc.left, S().ClientWidth);
    EXPECT_EQ(S().HeaderHeight, ::GetSystemMetrics(SM_CYHSCROLL));
    // The header has the normal images and keeps the shared font.
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(::SendMessageW(header, HDM_GETIMAGELIST, 0, 0)), images);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0)), TreeListNormalFont());
    HIMAGELIST images2 = MakeImageList(16, 16);
    // With the header in place, a new normal list has to reach it at once. The old list is
    // destroyed only after the header has let go of it.
    Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images2));
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(::SendMessageW(header, HDM_GETIMAGELIST, 0, 0)), images2);
    ::ImageList_Destroy(images);

    AddColumn(tree, 1, L"Size", 80);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    // One column is left, so the same window must still be there, not a new one.
    EXPECT_EQ(Header(), header);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    EXPECT_EQ(Header(), nullptr);
    // The window is really destroyed, not just hidden, and its height no longer counts.
    EXPECT_FALSE(::IsWindow(header));
    EXPECT_EQ(S().HeaderHeight, 0);
    EXPECT_EQ(Send(TLM_GETCOLTOTAL), 0);
    // Without a header the column messages answer 0.
    TLCOLINFOW info = {};
    info.mask = TLCI_WIDTH;
    // Without a header even the default of 77 is not returned. With a header, a missing column
    // does give the default back.
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 0, 77), 0);
    EXPECT_EQ(Send(TLM_SETCOLWIDTH, 0, 77), 0);
    EXPECT_EQ(Send(TLM_GETCOLINFOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(Send(TLM_SETCOLINFOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(Send(TLM_REMOVECOLUMN, 0), 0);
    Check();
}

TEST_F(HeaderTest, TheHeaderKeepsAFixedRowHeight) {
    SetClientRows(10);
    // Read before any column exists, as the full height to which the rows must return when the
    // header goes away.
    const int clientHeight = S().ClientHeight;
    const int bar = ::GetSystemMetrics(SM_CYHSCROLL);
    const struct {
        bool fixed;
        int height;
    } cases[] = {{false, S().ItemHeight}, {true, 20}, {true, 1}};
    // The automatic height has to come first: once a height has been set by message,
    // FixedItemHeight stays 1 for the rest of the test.
    for (const auto& c : cases) {
        if (c.fixed) Send(TVM_SETITEMHEIGHT, c.height);
        AddColumn(tree, 0, L"Name", 100);
        EXPECT_EQ(Send(TVM_GETITEMHEIGHT), c.height) << c.fixed;
        EXPECT_EQ(S().FixedItemHeight, c.fixed ? 1 : 0);
        // Full rows are rounded down and rows in view rounded up. With 183 pixels left and a
        // height of 20 that is 9 full rows and 10 in view; with a height of 1 both are the same.
        EXPECT_EQ(S().FullPageRows, (clientHeight - bar) / c.height);
        EXPECT_EQ(S().PageRows, (clientHeight - bar + c.height - 1) / c.height);
        Send(TLM_REMOVECOLUMN, 0);
        EXPECT_EQ(Send(TVM_GETITEMHEIGHT), c.height) << c.fixed;
        EXPECT_EQ(S().FullPageRows, clientHeight / c.height);
    }
}

TEST_F(HeaderTest, NoHeaderStyleGivesItNoHeight) {
    const int bar = ::GetSystemMetrics(SM_CYHSCROLL);
    Send(TVM_SETEXTENDEDSTYLE, TLX_NOHEADER, TLX_NOHEADER);
    // The style is set before the header exists, so the header is created with no height. Its
    // window is there all the same.
    AddColumn(tree, 0, L"Name", 100);
    RECT rc;
    ::GetWindowRect(Header(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    EXPECT_EQ(S().HeaderHeight, 0);
    // The same style switched on a live header: both the stored height and the real window must
    // follow in each direction.
    const struct {
        DWORD bits;
        int height;
    } steps[] = {{0, bar}, {TLX_NOHEADER, 0}, {0, bar}};
    for (const auto& step : steps) {
        Send(TVM_SETEXTENDEDSTYLE, TLX_NOHEADER, step.bits);
        EXPECT_EQ(S().HeaderHeight, step.height);
        ::GetWindowRect(Header(), &rc);
        EXPECT_EQ(rc.bottom - rc.top, step.height);
    }
}

TEST_F(HeaderTest, DraggingStopsAtAnEnforcedMinimum) {
    // The last argument is the minimum width. A positive value is enforced; a negative one is
    // stored as its absolute value, but dragging may go below it.
    AddColumn(tree, 0, L"enforced", 100, 0, 0, 0, 50);
    AddColumn(tree, 1, L"hint", 100, 0, 0, 0, -50);
    ASSERT_EQ(S().Columns[0].HasMinWidth, 1);
    ASSERT_EQ(S().Columns[1].HasMinWidth, 0);
    ASSERT_EQ(S().Columns[1].MinWidth, 50);
    const struct {
        UINT code;
        int column, requested, width;
    } cases[] = {
        {HDN_TRACKW, 0, 120, 120},    {HDN_ENDTRACKW, 0, 20, 50}, {HDN_ENDTRACKW, 0, 50, 50},
        {HDN_ENDTRACKW, 1, 20, 20},   {HDN_TRACKW, 1, 0, 0},      {HDN_ENDTRACKW, 1, 90, 90},
    };
    // The cases follow one another on the same two columns. An end at 20 becomes 50 for column 0,
    // while column 1 takes 20 and even 0 as asked.
    for (const auto& c : cases) {
        int cxy = c.requested;
        EXPECT_EQ(Notify(c.code, c.column, &cxy), 0);
        EXPECT_EQ(cxy, c.width) << "the header is told the width";
        EXPECT_EQ(S().Columns[c.column].Width, c.width);
        EXPECT_EQ(HeaderWidth(c.column), c.width);
    }
    EXPECT_EQ(S().FixedWidthTotal, 50 + 90);
    // The final widths are 50 and 90, so the edges lie at 50 - 1 and 140 - 1.
    EXPECT_EQ(Edges(S()), (std::vector<int>{0, 49, 139}));
    Check();
}

TEST_F(HeaderTest, KeepTotalMovesWidthToTheNextResizableColumn) {
    // Three columns of 100 with a constant total of 300. For example, with a minimum of 80 for
    // column 1 it can give only 20, so the requested 130 ends at 120. If column 1 is fixed, column
    // 2 gives the 30 instead.
    const struct {
        const char* what;
        int minOfSecond;
        bool secondFixed;
        int column, requested;
        std::vector<int> widths;
        int told;
    } cases[] = {
        {"widening 0 narrows 1", 0, false, 0, 130, {130, 70, 100}, 130},
        {"narrowing 0 widens 1", 0, false, 0, 60, {60, 140, 100}, 60},
        {"1 gives only down to its minimum", 80, false, 0, 130, {120, 80, 100}, 120},
        {"1 at its minimum gives nothing", 100, false, 0, 130, {100, 100, 100}, 100},
        {"a fixed 1 is passed over", 0, true, 0, 130, {130, 100, 70}, 130},
        {"2 gives at most all it has", 0, false, 1, 250, {100, 200, 0}, 200},
        {"column 0 keeps one pixel", 0, false, 0, -5, {1, 199, 100}, 1},
    };
    for (const auto& c : cases) {
        // A new control for each case, since the minimum and the fixed width are given when the
        // column is added.
        Create();
        Send(TVM_SETEXTENDEDSTYLE, TLX_KEEPTOTAL, TLX_KEEPTOTAL);
        AddColumn(tree, 0, L"a", 100);
        AddColumn(tree, 1, L"b", 100, 0, c.secondFixed ? TLCI_FIXEDWIDTH : 0, c.secondFixed ? TLCF_FIXEDWIDTH : 0,
                  c.minOfSecond);
        AddColumn(tree, 2, L"c", 100);
        int cxy = c.requested;
        Notify(HDN_ENDTRACKW, c.column, &cxy);
        EXPECT_EQ(Widths(S()), c.widths) << c.what;
        // The dragged column may get less than requested, and the header has to be told the width
        // that was really set.
        EXPECT_EQ(cxy, c.told) << c.what;
        // The neighbour changes without being dragged, so its new width has to be passed to the
        // header as well.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(HeaderWidth(i), c.widths[i]) << c.what << " " << i;
        EXPECT_EQ(S().FixedWidthTotal, 300) << c.what;
    }
}

TEST_F(HeaderTest, BeginTrackIsRefusedForColumnsThatMayNotChange) {
    const struct {
        const char* what;
        DWORD exStyle;
        bool fixed1, fixed2;   // columns 1 and 2 have fixed widths
        int column;
        // For HDN_BEGINTRACK a result of 1 forbids the drag and 0 allows it.
        LRESULT result;
    } cases[] = {
        {"a free column", 0, false, false, 0, 0},
        {"fixed columns", TLX_FIXEDCOLUMNS, false, false, 0, 1},
        {"a fixed-width column", 0, true, false, 1, 1},
        {"keep total, a resizable column follows", TLX_KEEPTOTAL, true, false, 0, 0},
        {"keep total, the last column", TLX_KEEPTOTAL, false, false, 2, 1},
        {"keep total, only fixed columns follow", TLX_KEEPTOTAL, true, true, 0, 1},
    };
    // With a constant total, a column can be dragged only if a resizable one follows it. The last
    // column has none, and neither has column 0 when both 1 and 2 are fixed.
    for (const auto& c : cases) {
        Create();
        Send(TVM_SETEXTENDEDSTYLE, c.exStyle, c.exStyle);
        AddColumn(tree, 0, L"a", 100);
        AddColumn(tree, 1, L"b", 100, 0, c.fixed1 ? TLCI_FIXEDWIDTH : 0, c.fixed1 ? TLCF_FIXEDWIDTH : 0);
        AddColumn(tree, 2, L"c", 100, 0, c.fixed2 ? TLCI_FIXEDWIDTH : 0, c.fixed2 ? TLCF_FIXEDWIDTH : 0);
        EXPECT_EQ(Notify(HDN_BEGINTRACKW, c.column), c.result) << c.what;
    }
}

TEST_F(HeaderTest, ADividerDoubleClickFitsTheColumnUnlessColumnsAreFixed) {
    AddColumns({100, 100});
    const uint32_t item = Insert(0, L"item");
    // Sets the text width that painting would have cached, so the fitted width can be worked out
    // without drawing.
    S().ItemTables[0].Items[item]->TextWidth = 40;
    const int fitted = 40 + 8 + S().Indent;
    EXPECT_EQ(Notify(HDN_DIVIDERDBLCLICKW, 1), 0);
    EXPECT_EQ(S().Columns[1].Width, 8) << "an empty cell still has its margins";

    Send(TVM_SETEXTENDEDSTYLE, TLX_FIXEDCOLUMNS, TLX_FIXEDCOLUMNS);
    // The column style also blocks fitting by double click, so the width stays at 100 until the
    // style is taken off again.
    Notify(HDN_DIVIDERDBLCLICKW, 0);
    EXPECT_EQ(S().Columns[0].Width, 100);
    Send(TVM_SETEXTENDEDSTYLE, TLX_FIXEDCOLUMNS, 0);
    Notify(HDN_DIVIDERDBLCLICKW, 0);
    EXPECT_EQ(S().Columns[0].Width, fitted);
    EXPECT_EQ(HeaderWidth(0), fitted);
    EXPECT_EQ(S().ColumnX[1], fitted - 1);
}

TEST_F(HeaderTest, HeaderClicksGoToTheParent) {
    AddColumns({100, 100});
    // Fixed columns forbid dragging but must not stop the clicks from reaching the parent.
    Send(TVM_SETEXTENDEDSTYLE, TLX_FIXEDCOLUMNS, TLX_FIXEDCOLUMNS);
    std::vector<NMHEADERW> seen;
    parent->onNotify = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code == HDN_ITEMCLICKW || hdr->code == HDN_ITEMDBLCLICKW) {
            // A copy is kept, because the structure is valid only during the notification.
            seen.push_back(*reinterpret_cast<NMHEADERW*>(hdr));
        }
        return 0;
    };
    Notify(HDN_ITEMCLICKW, 1, nullptr, 0);
    Notify(HDN_ITEMDBLCLICKW, 0, nullptr, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].hdr.code, static_cast<UINT>(HDN_ITEMCLICKW));
    // The parent sees the click as coming from the tree control, with the tree's id and not the
    // header's, while the column and button are passed on unchanged.
    EXPECT_EQ(seen[0].hdr.hwndFrom, tree);
    EXPECT_EQ(seen[0].hdr.idFrom, 1004u);
    EXPECT_EQ(seen[0].iItem, 1);
    EXPECT_EQ(seen[1].hdr.code, static_cast<UINT>(HDN_ITEMDBLCLICKW));
    EXPECT_EQ(seen[1].iItem, 0);
    EXPECT_EQ(seen[1].iButton, 1);
    // Other header notifications, and notifications of other children, are not answered.
    EXPECT_EQ(Notify(HDN_ITEMCHANGINGW, 0), 0);
    // The columns are fixed, so this notification would be answered with 1 if it came from id 1.
    // With id 7 the answer is 0, which shows that the id decides.
    NMHDR other = {Header(), 7, static_cast<UINT>(HDN_BEGINTRACKW)};
    EXPECT_EQ(Send(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&other)), 0);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(HeaderTest, ARealDragOnTheHeaderResizesTheColumn) {
    AddColumns({100, 100});
    HWND header = Header();
    RECT item;
    // The divider is at the right end of the item. The header reports the rectangle in its own
    // client coordinates, the same ones the mouse messages use.
    ASSERT_TRUE(::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)));
    const int y = (item.top + item.bottom) / 2;
    ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.right, y));
    ::SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item.right + 20, y));
    ::SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item.right + 40, y));
    ::SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(item.right + 40, y));
    testsupport::PumpMessages();
    // The drag covers 40 pixels from the divider, so the width goes from 100 to 140 and the second
    // column just moves along.
    EXPECT_EQ(S().Columns[0].Width, 140);
    EXPECT_EQ(HeaderWidth(0), 140);
    EXPECT_EQ(Edges(S()), (std::vector<int>{0, 139, 239}));
    EXPECT_EQ(S().FixedWidthTotal, 240);
}

TEST_F(HeaderTest, ColumnWidthMessages) {
    AddColumns({100, 100});
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 1, -1), 100);
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 5, 77), 77) << "no such column: the default comes back";
    EXPECT_NE(Send(TLM_SETCOLWIDTH, 1, 150), 0);
    EXPECT_EQ(Send(TLM_GETCOLWIDTH, 1, -1), 150);
    EXPECT_EQ(S().FixedWidthTotal, 250);
    EXPECT_EQ(Edges(S()), (std::vector<int>{0, 99, 249}));
    // Index 2 is the first one past the end. The message fails, and the total must not have taken
    // in the width.
    EXPECT_EQ(Send(TLM_SETCOLWIDTH, 2, 150), 0);
    EXPECT_EQ(S().FixedWidthTotal, 250);
}

TEST_F(HeaderTest, ColumnInfoIsReadAndChangedThroughTheHeader) {
    AddColumns({100, 100});
    wchar_t text[32] = L"Renamed";
    TLCOLINFOW info = {};
    info.mask = TLCI_TEXT | TLCI_WIDTH | TLCI_FORMAT | TLCI_MARKED | TLCI_FIXEDWIDTH;
    info.pszText = text;
    info.cx = 120;
    // The format carries both the header's alignment and the control's own flags. Each flag counts
    // only because its bit is in the mask too.
    info.fmt = HDF_CENTER | TLCF_MARKED | TLCF_FIXEDWIDTH;
    EXPECT_NE(Send(TLM_SETCOLINFOW, 1, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(HeaderText(tree, 1), L"Renamed");
    EXPECT_EQ(S().Columns[1].Width, 120);
    EXPECT_EQ(S().FixedWidthTotal, 220);
    EXPECT_EQ(S().Columns[1].Marked, 1);
    EXPECT_EQ(S().MarkedColumnCount, 1u);
    EXPECT_EQ(S().Columns[1].FixedWidth, 1);
    EXPECT_EQ(S().Columns[1].Align, DT_LEFT) << "the alignment byte is not changed";
    // The fixed width set just now takes effect at once: the header may no longer start a drag on
    // this column.
    EXPECT_EQ(Notify(HDN_BEGINTRACKW, 1), 1);

    // Unmarking counts down; flags alone need no header field.
    TLCOLINFOW flags = {};
    // The format stays 0, so the mask names the mark and the format clears it. The fixed width is
    // not in the mask.
    flags.mask = TLCI_MARKED;
    EXPECT_EQ(Send(TLM_SETCOLINFOW, 1, reinterpret_cast<LPARAM>(&flags)), 1);
    EXPECT_EQ(S().MarkedColumnCount, 0u);

    wchar_t read[32] = {};
    TLCOLINFOW get = {};
    get.mask = TLCI_TEXT | TLCI_WIDTH | TLCI_FORMAT | TLCI_MINWIDTH;
    get.pszText = read;
    get.cchTextMax = 32;
    EXPECT_NE(Send(TLM_GETCOLINFOW, 1, reinterpret_cast<LPARAM>(&get)), 0);
    // The minimum width was requested but cannot be answered here, so its bit is missing from the
    // mask that comes back.
    EXPECT_EQ(get.mask, static_cast<UINT>(TLCI_TEXT | TLCI_WIDTH | TLCI_FORMAT));
    EXPECT_EQ(get.cx, 120);
    EXPECT_EQ(get.fmt & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_STREQ(get.pszText, L"Renamed");

    // A column that does not exist: 0 and nothing touched.
    TLCOLINFOW bad = get;
    // Changed from 120 so that a write by the failed call would show.
    bad.cx = 5;
    EXPECT_EQ(Send(TLM_GETCOLINFOW, 9, reinterpret_cast<LPARAM>(&bad)), 0);
    EXPECT_EQ(bad.cx, 5);
    EXPECT_EQ(bad.mask, get.mask);
    EXPECT_EQ(Send(TLM_SETCOLINFOW, 2, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(S().FixedWidthTotal, 220);
}

}  // namespace
