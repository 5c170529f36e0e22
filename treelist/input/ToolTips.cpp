// Tooltips (being built): the control does not show tips yet.
#include "ToolTips.h"

#include "Handler.h"

void CreateToolTip(TreeListState&) {}

void UpdateToolTip(TreeListState&, uint32_t, UINT) {}

LRESULT ToolTipDispInfo(TreeListState&, NMTTDISPINFOW&) { return 0; }

TREELIST_HANDLER(OnSetToolTips) {
    const HWND previous = s.ToolTip.Window;
    s.ToolTip.Window = reinterpret_cast<HWND>(wParam);
    return reinterpret_cast<LRESULT>(previous);
}

TREELIST_HANDLER(OnGetToolTips) { return reinterpret_cast<LRESULT>(s.ToolTip.Window); }

TREELIST_HANDLER(OnTimer) { return 0; }
