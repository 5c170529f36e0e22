// The window: registration, creation and destruction, styles, focus,
// enabling, the lock.
#include "Memory.h"
#include "TreeListTestSupport.h"

using namespace tltest;

namespace {

class WindowTest : public TreeListFixture {};

// Needs no window, hence no fixture. The class may already be registered by an earlier test in the
// same process, and the first call must answer 1 in that case too.
TEST(TreeListClass, RegisteringTwiceSucceedsBothTimes) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    EXPECT_EQ(RegisterTreeListClass(instance), 1);
    // A second RegisterClassExW would fail: the answer comes from the flag.
    EXPECT_EQ(RegisterTreeListClass(instance), 1);
    WNDCLASSEXW wc = {sizeof(wc)};
    ASSERT_TRUE(::GetClassInfoExW(instance, WC_TREELISTW, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_EQ(wc.cbWndExtra, static_cast<int>(sizeof(void*)));
}

TEST_F(WindowTest, CreationStartsWithItsDefaults) {
    const TreeListState& s = S();
    EXPECT_EQ(s.Window, tree);
    EXPECT_EQ(s.Indent, 19);
    EXPECT_EQ(s.LineOffset, 7);
    EXPECT_EQ(s.ExpandedImageOffset, 1);
    // Follows from TVS_LINESATROOT in the fixture's default style; StyleChangesRecomputeRootLines
    // takes that bit away and expects 0.
    EXPECT_EQ(s.RootLines, 1);
    EXPECT_EQ(s.Enabled, 1);
    EXPECT_EQ(s.ItemCapacity, 0u);
    EXPECT_EQ(s.ToolTip.TextCapacity, 256u);
    EXPECT_GE(s.ItemHeight, 10);
    EXPECT_EQ(Send(CCM_GETUNICODEFORMAT), 1);
    Check();
}

TEST_F(WindowTest, CreationFailsWhenMemoryRunsOutAndLeaksNothing) {
    DestroyTree();
    // Counted with no control alive, so whatever a failed creation leaves behind shows as a
    // difference.
    const long before = g_treeListLiveBlocks;
    // State record, tooltip text, item table, row table: each one missing fails creation.
    for (long budget = 0; budget < 4; ++budget) {
        // The budget is the number of allocations that may still succeed. With 2, the state record
        // and the tooltip text are made and the item table fails, so both earlier blocks must be
        // freed again.
        g_treeListAllocBudget = budget;
        HWND hwnd = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD, 0, 0, 100, 100, parent->hwnd(), nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
        // Lifted before the checks, so that nothing beyond the creation runs short of memory.
        g_treeListAllocBudget = -1;
        EXPECT_EQ(hwnd, nullptr) << "budget " << budget;
        if (hwnd) ::DestroyWindow(hwnd);
        EXPECT_EQ(g_treeListLiveBlocks, before) << "budget " << budget;
    }
}

TEST_F(WindowTest, DestroyingTheWindowFreesEverything) {
    const long before = Recreate();
    const uint32_t top = Insert(0, L"top");
    InsertChildren(top, 100);
    Expand(top);
    // Columns and a cell text add blocks of their own, so the count also covers the cell tables
    // and not just the items.
    FakeColumns({100, 50, 50});
    EXPECT_EQ(SetCellText(top, 2, L"cell"), 1);
    DestroyTree();
    // Compared with the count Recreate took between two controls; any block still held by the
    // destroyed control would raise it.
    EXPECT_EQ(g_treeListLiveBlocks, before);
    // Every item was announced as it went.
    EXPECT_EQ(parent->Of(TVN_DELETEITEMW).size(), 101u);
}

// Messages to two controls in turn each reach the control's own record, and
// the window procedure called with the handle of a destroyed control finds
// no record at all.
TEST_F(WindowTest, EachWindowFindsItsOwnRecordAndADestroyedOneNone) {
    // Calling the procedure directly lets the test pass a dead handle, which SendMessageW would
    // reject before the control's code ran.
    const auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(tree, GWLP_WNDPROC));
    HWND other = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD, 0, 0, 100, 100, parent->hwnd(), nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    TVINSERTSTRUCTW insert = Insertion();
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(L"x");
    const auto insertion = reinterpret_cast<LPARAM>(&insert);
    // Alternating the windows, once for `tree` and twice for `other`, gives 3 and 6 items. A
    // record remembered from the previous call would put items in the wrong control and upset both
    // counts.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(proc(tree, TVM_INSERTITEMW, 0, insertion), 0);
        EXPECT_NE(proc(other, TVM_INSERTITEMW, 0, insertion), 0);
        EXPECT_NE(proc(other, TVM_INSERTITEMW, 0, insertion), 0);
    }
    EXPECT_EQ(proc(tree, TVM_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(proc(other, TVM_GETCOUNT, 0, 0), 6);
    ::DestroyWindow(other);
    EXPECT_EQ(proc(other, TVM_INSERTITEMW, 0, insertion), 0);
    // Still 3, so the insertion sent to the dead handle did not end up in the surviving control.
    EXPECT_EQ(proc(tree, TVM_GETCOUNT, 0, 0), 3);
    Check();
}

// The range is 5 to 64. Starting from the default 19, the four calls answer 19, 5, 64 and 30. The
// -1 must be read as a signed number: taken as unsigned it would be huge and clamp to 64 instead
// of 5.
TEST_F(WindowTest, SetIndentClampsAndReturnsThePrevious) {
    const struct {
        int given, stored;
    } cases[] = {{2, 5}, {100, 64}, {30, 30}, {-1, 5}};
    for (const auto& c : cases) {
        const int previous = S().Indent;
        const LRESULT result = Send(TVM_SETINDENT, static_cast<WPARAM>(c.given));
        EXPECT_EQ(S().Indent, c.stored) << c.given;
        EXPECT_EQ(Send(TVM_GETINDENT), c.stored);
        // An unchanged value is returned as it is, which is also the previous one.
        EXPECT_EQ(result, previous) << c.given;
    }
}

TEST_F(WindowTest, SetExtendedStyleAppliesTheMask) {
    // The wParam is the mask, the lParam holds the bits, and the answer is the style after the
    // change. The bit 0x1000000 is in the mask but not in the value, so it stays clear.
    EXPECT_EQ(Send(TVM_SETEXTENDEDSTYLE, 0x1070000, 0x70000), 0x70000);
    EXPECT_EQ(Send(TVM_GETEXTENDEDSTYLE), 0x70000);
    // Clearing one masked bit keeps the others: 0x70000 becomes 0x60000.
    EXPECT_EQ(Send(TVM_SETEXTENDEDSTYLE, TLX_GRID, 0), 0x60000);
    // Mask 0 replaces the whole extended style.
    EXPECT_EQ(Send(TVM_SETEXTENDEDSTYLE, 0, TVS_EX_MULTISELECT), TVS_EX_MULTISELECT);
    EXPECT_EQ(S().ExStyle, static_cast<DWORD>(TVS_EX_MULTISELECT));
}

TEST_F(WindowTest, GridLinesAddAPixelToTheRowHeight) {
    const int height = S().ItemHeight;
    Send(TVM_SETEXTENDEDSTYLE, TLX_GRID, TLX_GRID);
    EXPECT_EQ(S().ItemHeight, height + 1);
}

TEST_F(WindowTest, TurningCellSelectionOffSelectsColumnZero) {
    // Gives the control a column 2, so that the cell chosen below exists.
    FakeColumns({100, 50, 50});
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    const uint32_t a = Insert(0, L"a");
    EXPECT_EQ(Send(TLM_CHOOSECELL, 2, L(a)), 1);
    EXPECT_EQ(S().SelectedColumn, 2u);
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, 0);
    // Only the column falls back to 0; the item itself stays selected.
    EXPECT_EQ(S().SelectedItem, a);
    EXPECT_EQ(S().SelectedColumn, 0u);
    Check();
}

// The WM_SETFOCUS sent by hand arrives while the control already has the focus, so it must add no
// second NM_SETFOCUS to the log.
TEST_F(WindowTest, FocusIsAnnouncedOncePerChange) {
    ::SetFocus(tree);
    EXPECT_EQ(S().HasFocus, 1);
    ::SendMessageW(tree, WM_SETFOCUS, 0, 0);
    ::SetFocus(parent->hwnd());
    EXPECT_EQ(S().HasFocus, 0);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{NM_SETFOCUS, NM_KILLFOCUS}));
}

TEST_F(WindowTest, DisablingFollowsTheWindowStyle) {
    ::EnableWindow(tree, FALSE);
    EXPECT_EQ(S().Enabled, 0);
    // The state keeps its own copy of the window style, and it has to change together with the
    // Enabled flag.
    EXPECT_TRUE(S().Style & WS_DISABLED);
    ::EnableWindow(tree, TRUE);
    EXPECT_EQ(S().Enabled, 1);
    EXPECT_FALSE(S().Style & WS_DISABLED);
}

// A paint that comes while the state is held (a modal loop inside a
// message) validates its area, so Windows does not send WM_PAINT again and
// again, and the area is painted once the state is free.
TEST_F(WindowTest, APaintWhileTheStateIsHeldComesBackLater) {
    // The parent has to be shown first, because a child of a hidden window gets no update area and
    // so no WM_PAINT.
    Insert(0, L"row");
    ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    ::UpdateWindow(tree);
    RECT update;
    // Stands in for a message still in progress; the lock must be released again before the
    // control can answer Send.
    S().Lock.Acquire();
    ::InvalidateRect(tree, nullptr, FALSE);
    ::UpdateWindow(tree);
    EXPECT_FALSE(::GetUpdateRect(tree, &update, FALSE));
    MSG m;
    EXPECT_FALSE(::PeekMessageW(&m, tree, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    S().Lock.Release();
    // The next message after the state is free brings the area back.
    Send(TVM_GETCOUNT);
    EXPECT_TRUE(::GetUpdateRect(tree, &update, FALSE));
    ::UpdateWindow(tree);
    EXPECT_FALSE(::GetUpdateRect(tree, &update, FALSE));
}

// A parent that forces a paint from inside a notification gets it painted
// at once: the state is free while the parent runs.
TEST_F(WindowTest, AParentCanForceAPaintFromANotification) {
    const uint32_t a = Insert(0, L"row");
    ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    ::UpdateWindow(tree);
    bool painted = false;
    parent->onNotify = [&](NMHDR* nm) -> LRESULT {
        if (nm->code == TVN_SELCHANGEDW) {
            ::RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RECT update;
            // RDW_UPDATENOW paints before RedrawWindow returns, so an empty update area at this
            // point means the paint has run and was not put off.
            painted = !::GetUpdateRect(tree, &update, FALSE);
        }
        return 0;
    };
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(a)), 1);
    EXPECT_TRUE(painted);
    EXPECT_EQ(S().PaintDeferred, 0);
}

// Only one style bit is toggled while buttons and lines stay on, so the change in RootLines comes
// from TVS_LINESATROOT alone.
TEST_F(WindowTest, StyleChangesRecomputeRootLines) {
    const LONG style = ::GetWindowLongW(tree, GWL_STYLE);
    ::SetWindowLongW(tree, GWL_STYLE, style & ~TVS_LINESATROOT);
    EXPECT_EQ(S().RootLines, 0);
    ::SetWindowLongW(tree, GWL_STYLE, style);
    EXPECT_EQ(S().RootLines, 1);
}

// The header is the child with id 1. Its WM_DRAWITEM reaches the parent under the control's own
// id, 1004, and the parent's answer 7 comes back through the control. Id 2 is answered 0 and never
// reaches the parent.
TEST_F(WindowTest, DrawItemIsForwardedOnlyFromTheHeader) {
    std::vector<WPARAM> forwarded;
    parent->onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
        if (msg != WM_DRAWITEM) return false;
        forwarded.push_back(wp);
        *result = 7;
        return true;
    };
    DRAWITEMSTRUCT dis = {};
    EXPECT_EQ(Send(WM_DRAWITEM, 2, reinterpret_cast<LPARAM>(&dis)), 0);
    EXPECT_TRUE(forwarded.empty());
    EXPECT_EQ(Send(WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&dis)), 7);
    EXPECT_EQ(forwarded, (std::vector<WPARAM>{1004}));
}

// With TLX_SHAREDLISTS the test remains the owner of the lists and destroys them itself. The
// normal list sits in two fields, and the different counts, 2 and 3, show that each handle still
// leads to its own list.
TEST_F(WindowTest, SharedImageListsSurviveTheWindow) {
    HIMAGELIST normal = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    HIMAGELIST state = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    ImageList_SetImageCount(normal, 2);
    ImageList_SetImageCount(state, 3);
    Send(TVM_SETEXTENDEDSTYLE, TLX_SHAREDLISTS, TLX_SHAREDLISTS);
    S().NormalImages = normal;
    S().SubItemImages = normal;
    S().StateImages = state;
    DestroyTree();
    EXPECT_EQ(ImageList_GetImageCount(normal), 2);
    EXPECT_EQ(ImageList_GetImageCount(state), 3);
    ImageList_Destroy(normal);
    ImageList_Destroy(state);
}

TEST_F(WindowTest, AMessageArrivingWhileTheLockIsHeldIsRefused) {
    const uint32_t a = Insert(0, L"a");
    // Sets the flag directly, so the messages below meet a held lock without any operation
    // running.
    S().Lock.Held = true;
    EXPECT_EQ(Send(TVM_GETITEMSTATE, a), 0);
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, L(a)), 0);
    S().Lock.Held = false;
    // A refused read answers 0, while the real state is nonzero; so the item can be read again
    // once the lock is free.
    EXPECT_NE(Send(TVM_GETITEMSTATE, a), 0);
    Check();
}

TEST_F(WindowTest, AParentDestroyingTheControlFromANotificationIsSafe) {
    const long before = Recreate();
    const uint32_t a = Insert(0, L"a");
    InsertChildren(a, 3);
    HWND control = tree;
    bool destroyed = false;
    parent->onNotify = [&](NMHDR* nm) {
        if (nm->code == TVN_DELETEITEMW && !destroyed) {
            // Set before the destruction, which sends delete notifications of its own and so
            // enters this callback again.
            destroyed = true;
            ::DestroyWindow(control);
        }
        return LRESULT{0};
    };
    // The control is gone when the notification returns, so the delete answers 0 and must not use
    // the freed state on its way out.
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, L(a)), 0);
    EXPECT_FALSE(::IsWindow(control));
    // Keeps TearDown from destroying the handle a second time.
    tree = nullptr;
    EXPECT_EQ(g_treeListLiveBlocks, before);
}

}  // namespace
