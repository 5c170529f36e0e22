// The messages of the visual resources and painting: each turns its WPARAM
// and LPARAM into a typed call.
#include "Handlers.h"
#include "PaintPass.h"
#include "VisualResources.h"

namespace {

// The colour slot a colour message names: its own for the tree-view forms,
// wParam (TLCS_*) for TVM_SETBKCOLOR / TVM_GETBKCOLOR; -1 for a bad slot.
int SlotOfMessage(UINT msg, WPARAM wParam) {
    switch (msg) {
        case TVM_SETTEXTCOLOR:
        case TVM_GETTEXTCOLOR: return TLCS_TEXT;
        case TVM_SETLINECOLOR:
        case TVM_GETLINECOLOR: return TLCS_SIGN;
        case TVM_SETINSERTMARKCOLOR:
        case TVM_GETINSERTMARKCOLOR: return TLCS_INSERT_ROW;
        default: return wParam < TLCS_COUNT ? static_cast<int>(wParam) : -1;
    }
}

}  // namespace

TREELIST_HANDLER(OnSetColor) { return SetColorSlot(s, SlotOfMessage(msg, wParam), static_cast<COLORREF>(lParam)); }

TREELIST_HANDLER(OnGetColor) { return ColorOfSlot(s, SlotOfMessage(msg, wParam)); }

TREELIST_HANDLER(OnSetFont) {
    SetControlFont(s, reinterpret_cast<HFONT>(wParam));
    return 0;
}

TREELIST_HANDLER(OnGetItemHeight) { return s.ItemHeight; }

TREELIST_HANDLER(OnSetItemHeight) { return SetItemHeight(s, static_cast<int>(wParam)); }

TREELIST_HANDLER(OnSetImageList) {
    const auto list = reinterpret_cast<HIMAGELIST>(lParam);
    return reinterpret_cast<LRESULT>(SetImageList(s, static_cast<ULONG_PTR>(wParam), list));
}

TREELIST_HANDLER(OnGetImageList) { return reinterpret_cast<LRESULT>(ImageListOf(s, static_cast<ULONG_PTR>(wParam))); }

TREELIST_HANDLER(OnCreateDragImage) {
    const uint32_t n = HandleValue(static_cast<ULONG_PTR>(lParam));
    return reinterpret_cast<LRESULT>(CreateDragImage(s, n, static_cast<uint32_t>(wParam)));
}

// wParam 1 reads the offset; 1 with the high bit set writes lParam.
TREELIST_HANDLER(OnExpandedImageOffset) {
    constexpr DWORD kWrite = 0x80000000;
    const auto code = static_cast<DWORD>(wParam);
    if ((code & ~kWrite) != 1) return 0;
    if (!(code & kWrite)) return s.ExpandedImageOffset;
    return SetExpandedImageOffset(s, static_cast<int>(lParam));
}

TREELIST_HANDLER(OnSysColorChange) {
    SystemColorsChanged(s);
    return 0;
}

// WM_PAINT, or WM_PRINTCLIENT and WM_PAINT with a device context in wParam.
TREELIST_HANDLER(OnPaint) {
    if (wParam) PaintTreeList(s, reinterpret_cast<HDC>(wParam), nullptr);
    else if (msg == WM_PAINT) PaintWindow(s);
    return 0;
}
