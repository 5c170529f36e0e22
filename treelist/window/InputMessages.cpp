// The messages of input/ (columns and header, tooltips, accessibility,
// keyboard, mouse, editing): each turns its WPARAM and LPARAM into a typed
// call.
#include "Accessibility.h"
#include "ColumnEdits.h"
#include "Handlers.h"
#include "Header.h"
#include "ToolTips.h"

// Columns and header

TREELIST_HANDLER(OnAddColumn) {
    if (!lParam) return -1;
    return InsertColumn(s, static_cast<ULONG_PTR>(wParam), *reinterpret_cast<const TLCOLINFOW*>(lParam));
}

TREELIST_HANDLER(OnRemoveColumn) {
    if (wParam >= s.ColumnCount) return 0;
    return RemoveColumn(s, static_cast<uint32_t>(wParam)) ? 1 : 0;
}

// The tooltip asks for its text; the header reports tracking and clicks
// (the codes handled carry the header's record, the others may not).
TREELIST_HANDLER(OnNotify) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr) return 0;
    if (hdr->code == TTN_GETDISPINFOW && hdr->hwndFrom != s.HeaderWindow) {
        return ToolTipDispInfo(s, *reinterpret_cast<NMTTDISPINFOW*>(lParam));
    }
    return HeaderNotify(s, static_cast<UINT_PTR>(wParam), *reinterpret_cast<NMHEADERW*>(lParam));
}

TREELIST_HANDLER(OnGetColumnWidth) {
    return HeaderColumnWidth(s, static_cast<ULONG_PTR>(wParam), static_cast<int>(lParam));
}

TREELIST_HANDLER(OnSetColumnWidth) {
    if (wParam >= s.ColumnCount) return 0;
    return SetColumnWidth(s, static_cast<uint32_t>(wParam), static_cast<int>(lParam));
}

TREELIST_HANDLER(OnGetColumnInfo) {
    if (!lParam) return 0;
    return GetColumnInfo(s, static_cast<ULONG_PTR>(wParam), *reinterpret_cast<TLCOLINFOW*>(lParam));
}

TREELIST_HANDLER(OnSetColumnInfo) {
    if (!lParam || wParam >= s.ColumnCount) return 0;
    return SetColumnInfo(s, static_cast<uint32_t>(wParam), *reinterpret_cast<const TLCOLINFOW*>(lParam));
}

// Tooltips

TREELIST_HANDLER(OnSetToolTips) { return reinterpret_cast<LRESULT>(SetToolTips(s, reinterpret_cast<HWND>(wParam))); }

TREELIST_HANDLER(OnGetToolTips) { return reinterpret_cast<LRESULT>(s.ToolTip.Window); }

TREELIST_HANDLER(OnTimer) {
    ToolTipTimer(s, static_cast<UINT_PTR>(wParam));
    return 0;
}

// Accessibility: the control's own object for OBJID_CLIENT; the system's
// for the rest.

TREELIST_HANDLER(OnGetObject) {
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return ::DefWindowProcW(s.Window, msg, wParam, lParam);
    IAccessible* object = ClientAccessible(s);
    if (!object) return ::DefWindowProcW(s.Window, msg, wParam, lParam);
    return ::LresultFromObject(IID_IAccessible, wParam, object);
}
