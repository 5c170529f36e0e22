/*
 * Feeds a survey's rows to a tree-list control as messages. AddRow inserts an item and returns its
 * handle as the RowId, by which the later calls for that row find it again. Cell texts pass
 * through SetColumn, which leaves the placing to the column set when there is one and otherwise
 * writes to the control itself. The order, finder, records and column set are optional, and a null
 * pointer leaves each out.
 */
#include "TreeListSink.h"

#include "DirectoryTotals.h"
#include "RowFinder.h"
#include "RowOrder.h"
#include "RowRecords.h"
#include "ViewColumns.h"

#include "TreeList.h"

using Survey::RowId;
using Survey::SurveyRow;

TreeListCaller::TreeListCaller(HWND treeList) : m_window(treeList) {
    // The procedure is read once, so a subclass must be on the window before the caller is made,
    // or direct calls go past it. For another thread's window or an ANSI one m_proc stays null and
    // Send goes through the system.
    if (::GetWindowThreadProcessId(treeList, nullptr) == ::GetCurrentThreadId() && ::IsWindowUnicode(treeList))
        m_proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(treeList, GWLP_WNDPROC));
}

LRESULT TreeListCaller::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_proc) return m_proc(m_window, message, wParam, lParam);
    return ::SendMessageW(m_window, message, wParam, lParam);
}

TreeListSink::TreeListSink(HWND treeList, CRowOrder* order, CRowFinder* finder, CRowRecords* records,
                           CViewColumns* columns)
    : m_tree(treeList), m_order(order), m_finder(finder), m_records(records), m_columns(columns) {}

HTREEITEM TreeListSink::InsertItem(const wchar_t* text, HTREEITEM parent) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text);
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

RowId TreeListSink::AddRow(RowId parent, const SurveyRow& row) {
    const HTREEITEM item = InsertItem(row.cells[0].data(), ItemOf(parent));
    if (!row.cells[1].empty()) SetColumn(item, 1, row.cells[1]);
    if (!row.directory) SetColumns(item, row);
    if (row.totals) SetTotalColumns(item, row);
    // A failed insertion gives a null item, which must not become a key in these; the caller then
    // gets row id 0.
    if (m_order && item) m_order->AddRow(item, row);
    if (m_finder && item) m_finder->AddRow(item, row);
    if (m_records && item) m_records->AddRow(item, row);
    return RowOf(item);
}

void TreeListSink::ListingComplete(RowId parent) {
    if (m_finder) m_finder->ListingComplete(ItemOf(parent));
    Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(parent)));
}

void TreeListSink::DirectoryDone(RowId row, const SurveyRow& texts) {
    SetColumns(ItemOf(row), texts);
    if (m_finder) m_finder->DirectoryDone(ItemOf(row));
    // AddRow appends each child, so one sort here does for the whole directory.
    if (m_order) m_order->SortChildren(window(), ItemOf(row));
}

void TreeListSink::SubtreeDone(RowId row, const SurveyRow& texts, const std::vector<Survey::ChildShare>& children) {
    const HTREEITEM item = ItemOf(row);
    SetTotalColumns(item, texts);
    if (!texts.totals) return;
    if (m_order) m_order->SetTotals(item, *texts.totals);
    for (const Survey::ChildShare& child : children) {
        // AppendShare adds to the string, so it is emptied for each child; being a member, it can
        // reuse its memory.
        m_share.clear();
        Survey::AppendShare(m_share, child.onDisk, texts.totals->onDisk);
        if (!m_share.empty()) SetColumn(ItemOf(child.row), kShareColumn, m_share);
    }
}

void TreeListSink::SetTotalColumns(HTREEITEM item, const SurveyRow& row) {
    for (int i = 0; i < 4; ++i)
        if (!row.totalCells[i].empty()) SetColumn(item, kFirstTotalColumn + i, row.totalCells[i]);
}

// In the order the row has always had them set: the extended attributes
// first, the attributes last.
void TreeListSink::SetColumns(HTREEITEM item, const SurveyRow& row) {
    for (int column : {5, 2, 3, 4}) SetColumn(item, column, row.cells[column]);
}

void TreeListSink::SetColumn(HTREEITEM item, int column, std::wstring_view text) {
    if (m_columns) {
        m_columns->SetText(m_tree, item, static_cast<ViewColumn>(column), text);
        return;
    }
    // Here the column number is itself the control's position, which holds only while the control
    // has its first set of columns. With TLIF_COLUMN, cChildren carries that position.
    TVITEMW cell{};
    cell.mask = TVIF_TEXT | TLIF_COLUMN;
    cell.hItem = item;
    cell.stateMask = 0;
    cell.pszText = const_cast<wchar_t*>(text.data());
    cell.cchTextMax = 256;
    cell.cChildren = column;
    Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

// A hidden tree-list is left alone: turning drawing back on would show it.
DrawingPause::DrawingPause(HWND treeList) {
    if (!treeList || !(::GetWindowLongW(treeList, GWL_STYLE) & WS_VISIBLE)) return;
    // Set only once the pause really begins, so the destructor does nothing for a window left
    // alone.
    m_tree = treeList;
    ::SendMessageW(treeList, WM_SETREDRAW, FALSE, 0);
}

DrawingPause::~DrawingPause() {
    if (!m_tree) return;
    ::SendMessageW(m_tree, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(m_tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}
