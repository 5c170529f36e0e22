// The messages of the model (items, rows, scrolling, selection, sorting,
// columns): each turns its WPARAM and LPARAM into a typed call.
#include "Handlers.h"
#include "Hiding.h"
#include "Items.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"
#include "Sorting.h"
#include "Tables.h"

namespace {

// TVM_DELETEITEM's wParam that deletes only the children of the item.
constexpr WPARAM kDeleteChildrenOnly = 0x88;
// WM_MOUSEWHEEL with any of these held does not scroll.
constexpr WPARAM kButtonsAndKeys = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON;

uint32_t ItemParam(LPARAM lParam) { return HandleValue(static_cast<ULONG_PTR>(lParam)); }

}  // namespace

// Items

TREELIST_HANDLER(OnInsertItem) {
    if (!lParam) return 0;
    return static_cast<LRESULT>(InsertItem(s, *reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
}

TREELIST_HANDLER(OnDeleteItem) { return DeleteItems(s, ItemParam(lParam), wParam == kDeleteChildrenOnly); }

TREELIST_HANDLER(OnSetItem) {
    if (!lParam) return 0;
    return SetItem(s, *reinterpret_cast<const TVITEMW*>(lParam));
}

TREELIST_HANDLER(OnGetItem) {
    if (!lParam) return 0;
    return GetItem(s, *reinterpret_cast<TVITEMW*>(lParam));
}

TREELIST_HANDLER(OnGetCount) { return static_cast<LRESULT>(s.ItemCount); }

TREELIST_HANDLER(OnGetItemState) { return static_cast<LRESULT>(ItemStateOf(s, HandleValue(wParam))); }

TREELIST_HANDLER(OnSetInsertMark) { return SetInsertMark(s, ItemParam(lParam), wParam != 0); }

TREELIST_HANDLER(OnGetCellColor) {
    return GetCellColor(s, HandleValue(wParam), static_cast<uint32_t>(lParam), msg == TLM_GETCELLTEXTCOLOR);
}

// The item in the low 24 bits of wParam, the column in the high 8.
TREELIST_HANDLER(OnSetCellColor) {
    const uint32_t n = static_cast<uint32_t>(wParam & 0xFFFFFF);
    const uint32_t column = static_cast<uint32_t>((wParam >> 24) & 0xFF);
    return SetCellColor(s, n, column, static_cast<COLORREF>(lParam), msg == TLM_SETCELLTEXTCOLOR);
}

TREELIST_HANDLER(OnGetExtraPtr) { return reinterpret_cast<LRESULT>(CallerAreaOf(s, ItemParam(lParam))); }

TREELIST_HANDLER(OnGetExtraSize) { return static_cast<LRESULT>(s.ItemDataSize); }

TREELIST_HANDLER(OnSetExtraSize) { return SetExtraSize(s, static_cast<ULONG_PTR>(lParam)); }

// Rows and expansion

TREELIST_HANDLER(OnExpand) { return Expand(s, ItemParam(lParam), static_cast<UINT>(wParam)); }

TREELIST_HANDLER(OnGetNextItem) { return NextItem(s, ItemParam(lParam), static_cast<ULONG_PTR>(wParam)); }

TREELIST_HANDLER(OnEnsureVisible) { return EnsureVisible(s, ItemParam(lParam), static_cast<int>(wParam)); }

// The item comes in the first bytes of the rectangle; wParam bit 0 asks for
// the text part, and (wParam & 0xFC) == 0x80 for the column in its high byte.
TREELIST_HANDLER(OnGetItemRect) {
    auto* rc = reinterpret_cast<RECT*>(lParam);
    if (!rc) return 0;
    const uint32_t n = *reinterpret_cast<const uint32_t*>(rc);
    const int column = (wParam & 0xFC) == 0x80 ? static_cast<int>((wParam >> 24) & 0xFF) : -1;
    return ItemRect(s, n, column, (wParam & 1) != 0, rc) ? 1 : 0;
}

TREELIST_HANDLER(OnGetVisibleCount) { return s.FullPageRows; }

TREELIST_HANDLER(OnGetPageRows) { return s.PageRows; }

TREELIST_HANDLER(OnQueryVisibility) { return QueryVisibility(s, ItemParam(lParam), static_cast<uint32_t>(wParam)); }

TREELIST_HANDLER(OnItemToRow) { return RowOfItem(s, ItemParam(lParam)); }

TREELIST_HANDLER(OnGetRowTotal) { return static_cast<LRESULT>(s.RowCount); }

TREELIST_HANDLER(OnRowToItem) { return ItemAtRow(s, static_cast<ULONG_PTR>(lParam)); }

// Hidden and greyed items

TREELIST_HANDLER(OnSetItemView) { return SetItemView(s, ItemParam(lParam), static_cast<UINT>(wParam)); }

TREELIST_HANDLER(OnGetItemView) { return GetItemView(s, ItemParam(lParam)); }

TREELIST_HANDLER(OnFilterItems) { return FilterItems(s, reinterpret_cast<const TLFILTER*>(lParam)); }

// Scrolling and size

TREELIST_HANDLER(OnSize) {
    Resize(s, LOWORD(lParam), HIWORD(lParam));
    return 0;
}

TREELIST_HANDLER(OnShowWindow) {
    if (wParam) ResetScrollBars(s);
    return 0;
}

TREELIST_HANDLER(OnVScroll) {
    ScrollVertical(s, LOWORD(wParam), HIWORD(wParam));
    return 0;
}

TREELIST_HANDLER(OnHScroll) {
    ScrollHorizontal(s, LOWORD(wParam), HIWORD(wParam));
    return 0;
}

TREELIST_HANDLER(OnMouseWheel) {
    return WheelRows(s, GET_WHEEL_DELTA_WPARAM(wParam), (wParam & kButtonsAndKeys) != 0);
}

// Selection

TREELIST_HANDLER(OnSelectItem) { return SelectItem(s, ItemParam(lParam), static_cast<ULONG_PTR>(wParam)); }

TREELIST_HANDLER(OnMoveCaret) { return MoveCaret(s, ItemParam(lParam), static_cast<uint32_t>(wParam)); }

// wParam bit 0: the subtrees too; bit 1: unselect.
TREELIST_HANDLER(OnMarkItems) { return MarkItems(s, ItemParam(lParam), (wParam & 1) != 0, (wParam & 2) == 0); }

TREELIST_HANDLER(OnSetDropTarget) { return SetDropTarget(s, ItemParam(lParam), static_cast<uint32_t>(wParam)); }

TREELIST_HANDLER(OnChooseCell) { return ChooseCell(s, ItemParam(lParam), static_cast<uint32_t>(wParam)); }

// Sorting: TVM_SORTCHILDREN names the parent in lParam; the two forms with
// a comparison function pass a record. wParam asks for every level below.

TREELIST_HANDLER(OnSortChildren) {
    const bool recursive = wParam != 0;
    if (msg == TVM_SORTCHILDRENCB) {
        const auto* record = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!record || !record->lpfnCompare) return 0;
        return SortChildren(s, HandleValue(record->hParent), recursive,
                            {record->lpfnCompare, nullptr, record->lParam});
    }
    if (msg == TLM_SORTBYFUNCTION) {
        const auto* record = reinterpret_cast<const TLSORTCB*>(lParam);
        if (!record || !record->lpfnCompare) return 0;
        return SortChildren(s, HandleValue(record->hParent), recursive,
                            {nullptr, record->lpfnCompare, record->lParam});
    }
    return SortChildren(s, ItemParam(lParam), recursive);
}

// Columns

TREELIST_HANDLER(OnGetColumnCount) { return s.ColumnCount; }

TREELIST_HANDLER(OnGetHeaderWindow) { return reinterpret_cast<LRESULT>(s.HeaderWindow); }
