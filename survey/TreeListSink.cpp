/*
 * Shows survey rows as items of a tree list window, one message for each item or cell. AddRow
 * inserts the item and returns its handle, which later calls use as parent or target. A
 * directory's remaining columns are set by DirectoryDone, while other rows get theirs at once.
 */
#include "RowSink.h"

#include "TreeList.h"

namespace Survey {

TreeListCaller::TreeListCaller(HWND treeList) : m_window(treeList) {
    // The procedure is called directly only on the window's own thread and for a Unicode window,
    // where the value read is an address that can be called; otherwise m_proc is left unset and
    // Send uses SendMessageW.
    if (::GetWindowThreadProcessId(treeList, nullptr) == ::GetCurrentThreadId() && ::IsWindowUnicode(treeList))
        m_proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(treeList, GWLP_WNDPROC));
}

LRESULT TreeListCaller::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_proc) return m_proc(m_window, message, wParam, lParam);
    return ::SendMessageW(m_window, message, wParam, lParam);
}

TreeListSink::TreeListSink(HWND treeList) : m_tree(treeList) {}

HTREEITEM TreeListSink::InsertItem(const wchar_t* text, HTREEITEM parent) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text);
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM TreeListSink::AddRow(HTREEITEM parent, const SurveyRow& row) {
    const HTREEITEM item = InsertItem(row.cells[0].data(), parent);
    if (!row.cells[1].empty()) SetColumn(item, 1, row.cells[1]);
    if (!row.directory) SetColumns(item, row);
    return item;
}

void TreeListSink::ListingComplete(HTREEITEM parent) {
    Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
}

void TreeListSink::DirectoryDone(HTREEITEM item, const SurveyRow& row) { SetColumns(item, row); }

// In the order the row has always had them set: the extended attributes
// first, the attributes last.
void TreeListSink::SetColumns(HTREEITEM item, const SurveyRow& row) {
    for (int column : {5, 2, 3, 4}) SetColumn(item, column, row.cells[column]);
}

void TreeListSink::SetColumn(HTREEITEM item, int column, std::wstring_view text) {
    TVITEMW cell{};
    cell.mask = TVIF_TEXT | TLIF_COLUMN;
    cell.hItem = item;
    cell.stateMask = 0;
    // Only the pointer is passed on, without the view's length, so the text must end with a null.
    cell.pszText = const_cast<wchar_t*>(text.data());
    cell.cchTextMax = 256;
    // With TLIF_COLUMN in the mask, cChildren carries the column number, not a child count.
    cell.cChildren = column;
    Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

}  // namespace Survey
