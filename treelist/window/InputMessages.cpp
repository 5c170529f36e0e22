// The messages of input/ (columns and header, tooltips, accessibility,
// keyboard, mouse, editing): each turns its WPARAM and LPARAM into a typed
// call.
#include "Accessibility.h"
#include "ColumnEdits.h"
#include "Editing.h"
#include "Handlers.h"
#include "Header.h"
#include "Keyboard.h"
#include "Mouse.h"
#include "ToolTips.h"

#include <windowsx.h>

namespace {

// TVM_EDITLABELW's wParam that asks the parent first (TLN_EDITREQUEST).
constexpr WPARAM kEditRequestForm = 0xF5A5A500;
constexpr WPARAM kEditRequestMask = 0xFFFFFF00;

// A mouse message's client point.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// TVM_EDITLABELW's wParam: the column in bits 0-7, the caret value in 8-25,
// the caret rule in 26-27, the editor kind in 29-30, the whole cell in 31.
EditStart EditStartOf(WPARAM w) {
    EditStart how;
    how.column = static_cast<uint32_t>(w & 0xFF);
    how.caret = static_cast<UINT>((w >> 8) & kCaretValueMask);
    how.caretRule = static_cast<UINT>((w >> 26) & 3);
    how.kind = EditorKind(static_cast<UINT>((w >> 29) & 3));
    how.fullCell = (w & 0x80000000u) != 0;
    return how;
}

// TLM_SETEDITMODE's wParam: the flags in bits 0-7, the mode in 8-10, the
// column in 11-16, the list's separator in 17-24 and its count in 25-31.
ColumnEditSetup EditSetupOf(WPARAM w, LPARAM list) {
    return {static_cast<BYTE>((w >> 8) & 7), static_cast<BYTE>(w & 0xFF), static_cast<BYTE>((w >> 17) & 0xFF),
            static_cast<BYTE>((w >> 25) & 0x7F), list};
}

}  // namespace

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
    const bool client = static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT;
    IAccessible* object = client ? ClientAccessible(s) : nullptr;
    if (!object) return ::DefWindowProcW(s.Window, msg, wParam, lParam);
    return ::LresultFromObject(IID_IAccessible, wParam, object);
}

// The keyboard. An edit request that a key starts names the key data, read
// as a point, as its point.

TREELIST_HANDLER(OnKeyDown) {
    KeyDown(s, static_cast<UINT>(wParam), static_cast<UINT>(lParam), PointOf(lParam));
    return 0;
}

TREELIST_HANDLER(OnKeyUp) {
    ::DefWindowProcW(s.Window, msg, wParam, lParam);
    return 1;
}

TREELIST_HANDLER(OnChar) {
    TypeCharacter(s, static_cast<WCHAR>(wParam), LOWORD(lParam), PointOf(lParam));
    return 0;
}

// Enter goes to the control when the dialog would take it.
TREELIST_HANDLER(OnGetDlgCode) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) return DLGC_WANTALLKEYS;
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

TREELIST_HANDLER(OnGetSearchString) { return CopySearchString(reinterpret_cast<LPWSTR>(lParam)); }

TREELIST_HANDLER(OnSearchItem) {
    const auto* search = reinterpret_cast<const TLSEARCHW*>(lParam);
    if (!search) return 0;
    return SearchItem(s, HandleValue(static_cast<ULONG_PTR>(wParam)), *search);
}

// Hit testing and the mouse

TREELIST_HANDLER(OnHitTest) {
    auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
    if (!info) return 0;
    const HitResult hit = HitTest(s, info->pt.x, info->pt.y);
    info->flags = hit.flags;
    info->hItem = ItemHandle(hit.item);
    return static_cast<LRESULT>(hit.item);
}

TREELIST_HANDLER(OnButtonDown) {
    ButtonDown(s, msg, static_cast<UINT>(wParam), PointOf(lParam));
    return 0;
}

TREELIST_HANDLER(OnLButtonUp) {
    LeftButtonUp(s, static_cast<UINT>(wParam), PointOf(lParam));
    return 0;
}

TREELIST_HANDLER(OnRButtonUp) {
    RightButtonUp(s);
    return ::DefWindowProcW(s.Window, msg, wParam, lParam);
}

// The header's context-menu request goes on to the parent naming the header
// (the system's passing on names this window on some systems), so that the
// parent tells the header's menu from the rows'.
TREELIST_HANDLER(OnContextMenu) {
    const HWND parent = ::GetParent(s.Window);
    if (parent && s.HeaderWindow && reinterpret_cast<HWND>(wParam) == s.HeaderWindow)
        return ::SendMessageW(parent, msg, wParam, lParam);
    return ::DefWindowProcW(s.Window, msg, wParam, lParam);
}

TREELIST_HANDLER(OnMouseMove) {
    MouseMove(s, static_cast<UINT>(wParam), PointOf(lParam));
    return 0;
}

// In-place editing

TREELIST_HANDLER(OnEditLabel) {
    const uint32_t n = HandleValue(static_cast<ULONG_PTR>(lParam));
    if ((wParam & kEditRequestMask) == kEditRequestForm) {
        return RequestEdit(s, n, static_cast<uint32_t>(wParam & 0xFF), VK_RETURN, {});
    }
    return reinterpret_cast<LRESULT>(EditLabel(s, n, EditStartOf(wParam)));
}

// wParam TRUE cancels the edit, FALSE commits it.
TREELIST_HANDLER(OnEndEditLabelNow) {
    EndEdit(s, wParam ? 0 : 1);
    return 0;
}

TREELIST_HANDLER(OnGetEditControl) { return reinterpret_cast<LRESULT>(s.Edit.Window); }

TREELIST_HANDLER(OnSetEditMode) {
    return SetEditMode(s, static_cast<uint32_t>((wParam >> 11) & 0x3F), EditSetupOf(wParam, lParam));
}

TREELIST_HANDLER(OnSetEditParam) { return SetEditParam(s, static_cast<uint32_t>(wParam), static_cast<int>(lParam)); }

// Cut, copy and paste go to a running editor.
TREELIST_HANDLER(OnClipboard) {
    if (!s.Edit.Window) return ::DefWindowProcW(s.Window, msg, wParam, lParam);
    ::PostMessageW(s.Edit.Window, msg, wParam, lParam);
    return 0;
}

TREELIST_HANDLER(OnCommand) {
    EditorNotification(s, LOWORD(wParam), HIWORD(wParam));
    return 0;
}
