// The one way to the parent: notifications and display-information
// requests, each sent with the lock let go.
#include "AccessEvents.h"
#include "Notify.h"

#include <cwchar>

// `header` is the first member of a larger structure; the parent gets that same address, so its
// answers land in the caller's variable.
LRESULT SendNotify(TreeListState& s, int code, NMHDR* header) {
    const HWND window = s.Window;
    const UINT_PTR id = static_cast<UINT_PTR>(::GetWindowLongPtrW(window, GWLP_ID));
    header->hwndFrom = window;
    header->idFrom = id;
    header->code = static_cast<UINT>(code);
    // The guard lives until the send has returned, so queued access events and the parent's
    // handler run without the lock, and it is held again before the caller goes on.
    LockRelease unlocked(s);
    FlushAccessEvents(s);
    return ::SendMessageW(::GetParent(window), WM_NOTIFY, id, reinterpret_cast<LPARAM>(header));
}

TVITEMW NotifyItem(UINT mask, uint32_t item, UINT state, uint32_t column, LPARAM param) {
    TVITEMW tv = {};
    tv.mask = mask;
    tv.hItem = ItemHandle(item);
    tv.state = state & kCallerStateBits;
    tv.stateMask = 0xFFFFFFFF;
    tv.pszText = reinterpret_cast<LPWSTR>(static_cast<LONG_PTR>(-1));
    tv.cchTextMax = -1;
    tv.cChildren = static_cast<int>(column);
    tv.lParam = param;
    return tv;
}

LRESULT SendTreeViewNotify(TreeListState& s, int code, UINT action, const TVITEMW& itemOld,
                           const TVITEMW& itemNew) {
    NMTREEVIEWW nm = {};
    nm.action = action;
    nm.itemOld = itemOld;
    nm.itemNew = itemNew;
    return SendNotify(s, code, &nm.hdr);
}

UINT CellState(const TreeListState& s, uint32_t n, uint32_t column) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    // Item bits outside kItemOnlyStateBits are dropped here; for those the cell's own state
    // counts.
    if (const CellView cell = ViewCell(s, n, column)) return (item->State & kItemOnlyStateBits) | cell.State();
    return item->State & kCallerStateBits;
}

// Checks the target, sends the request, looks the target up again and only then merges the answer
// with the stored values. A `record` passed in is not looked up again, so its owner must keep it
// alive during the call.
bool RequestDispInfo(TreeListState& s, uint32_t n, uint32_t column, UINT wanted, bool secondBuffer,
                     DispInfo* out, TreeListItem* record) {
    const bool inTable = record == nullptr;
    if (inTable) record = ItemOf(s, n);
    if (!record) return false;
    const bool cellForm = column != 0;
    // A cell of a callback-text column needs no record to be asked for.
    const bool recordless = cellForm && column < s.ColumnCount && s.Columns[column].CallbackText;
    TreeListSubItem* cell = cellForm ? CellOf(s, n, column) : nullptr;
    if (cellForm && !cell && !recordless) return false;

    WCHAR* buffer = secondBuffer ? s.DispTextB : s.DispTextA;
    NMTVDISPINFOW nm = {};
    TVITEMW& tv = nm.item;
    tv.mask = wanted | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | (cellForm ? TLIF_COLUMN : 0);
    tv.hItem = ItemHandle(n);
    tv.state = cellForm ? CellState(s, n, column) : record->State;
    tv.stateMask = 0xFFFFFFFF;
    if (wanted & TVIF_TEXT) {
        buffer[0] = 0;
        // The parent is offered one code unit less than the buffer holds, so even an answer that
        // fills it without a terminator ends at this zero, and wcslen below stays inside.
        buffer[kDispTextSize - 1] = 0;
        tv.pszText = buffer;
        tv.cchTextMax = kDispTextSize - 1;
    }
    tv.iImage = -1;
    tv.iSelectedImage = -1;
    // An item's -1 matches neither 0 nor 1 below, so a parent that leaves it alone gets the
    // automatic setting.
    tv.cChildren = cellForm ? static_cast<int>(column) : -1;
    tv.lParam = record->Param;
    SendNotify(s, TVN_GETDISPINFOW, &nm.hdr);

    // The parent may have deleted the item or its cell meanwhile; the old pointers must not be
    // used.
    if (inTable) record = ItemOf(s, n);
    if (!record) return false;
    if (cellForm && !(cell = CellOf(s, n, column)) && !recordless) return false;
    DispInfo info = {L"", 0, 0};
    const bool selected = (record->State & TVIS_SELECTED) != 0;
    if (cellForm) {
        info.image = (wanted & TVIF_IMAGE) ? tv.iImage : cell ? cell->Image : I_IMAGENONE;
    } else {
        // Selection is read after the call: if only TVIF_IMAGE was wanted and the item is selected
        // by now, the stored SelectedImage is returned, not the answer.
        info.image = selected ? record->SelectedImage : record->Image;
        if ((wanted & TVIF_IMAGE) && !selected) info.image = tv.iImage;
        if ((wanted & TVIF_SELECTEDIMAGE) && selected) info.image = tv.iSelectedImage;
        if (wanted & TVIF_CHILDREN) {
            if (tv.cChildren == 0) {
                record->Flags &= ~kFlagHasChildren;
            } else if (tv.cChildren == 1) {
                record->Flags |= kFlagHasChildren;
            } else {
                // Any other answer derives the flag from whether a child exists now.
                record->Flags |= kFlagChildrenAuto;
                if (record->FirstChild) record->Flags |= kFlagHasChildren;
                else record->Flags &= ~kFlagHasChildren;
            }
        }
    }
    if (wanted & TVIF_TEXT) {
        // The parent may point pszText at its own memory; that pointer is passed on uncopied. Null
        // or the callback value yields an empty text.
        if (tv.pszText && tv.pszText != LPSTR_TEXTCALLBACKW) {
            info.text = tv.pszText;
            info.textLength = static_cast<int>(std::wcslen(tv.pszText));
        }
        // The new text may differ from the measured one, so the cached width is dropped.
        if (!cellForm) record->TextWidth = 0;
        else if (cell) cell->TextWidth = 0;
    }
    if (out) *out = info;
    return true;
}
