// The state's hold on its editor, tooltip and header windows.
#include "ChildWindows.h"

#include "Header.h"
#include "Requests.h"

namespace {

void DeactivateToolTip(TreeListState& s, bool releaseLock) {
    if (s.ToolTip.Window) {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        ti.hwnd = s.Window;
        ti.uId = reinterpret_cast<UINT_PTR>(s.Window);
        if (releaseLock) {
            LockRelease unlocked(s);
            ::SendMessageW(s.ToolTip.Window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
        } else {
            ::SendMessageW(s.ToolTip.Window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
        }
    }
    ::KillTimer(s.Window, kToolTipTimer);
}

void HideEditor(const TreeListState& s) {
    if (s.Edit.Window) ::ShowWindow(s.Edit.Window, SW_HIDE);
}

void SendHeaderItemWidth(TreeListState& s, uint32_t c) {
    if (!s.HeaderWindow || c >= s.ColumnCount) return;
    if (s.Lock.Held) {
        SetHeaderItemWidth(s, c, s.Columns[c].DisplayWidth);
    } else {
        LockGuard lock(s);
        SetHeaderItemWidth(s, c, s.Columns[c].DisplayWidth);
    }
}

void CarryOut(TreeListState& s, const TreeListRequest& request) {
    switch (request.Kind) {
        case TreeListRequestKind::HideToolTip:
            // A tip that became due again since was shown by the tooltip code.
            if (!s.ToolTip.Item) DeactivateToolTip(s, true);
            break;
        case TreeListRequestKind::HideEditor:
            if (!s.Edit.Item) HideEditor(s);
            break;
        case TreeListRequestKind::HeaderItemWidth:
            SendHeaderItemWidth(s, request.Column);
            break;
    }
}

}  // namespace

void HideToolTip(TreeListState& s, bool releaseLock) {
    if (!s.ToolTip.Item) return;
    DropRequest(s, TreeListRequestKind::HideToolTip);
    DeactivateToolTip(s, releaseLock);
    s.ToolTip.Item = 0;
    s.ToolTip.Column = 0;
    s.ToolTip.Delay = 0;
}

void AbandonEdit(TreeListState& s) {
    s.Edit.Item = s.Edit.Column = 0;
    s.Edit.CallbackText = 0;
    DropRequest(s, TreeListRequestKind::HideEditor);
    // Messages the editor sends while it hides find the edit gone.
    HideEditor(s);
}

void CarryOutRequests(TreeListState& s) {
    // A request carried out may lead to new ones (a window answering back):
    // they are queued anew and carried out in turn.
    while (s.Requests.Count) {
        const TreeListRequest request = s.Requests.Queue[0];
        DropRequest(s, request.Kind, request.Column);
        CarryOut(s, request);
    }
}
