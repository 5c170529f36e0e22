// The state's hold on its editor and tooltip windows: a tip is hidden and
// an edit abandoned when what they show goes away.
#include "Operations.h"

void HideToolTip(TreeListState& s, bool releaseLock) {
    if (!s.ToolTip.Item) return;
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
    s.ToolTip.Item = 0;
    s.ToolTip.Column = 0;
    s.ToolTip.Delay = 0;
    ::KillTimer(s.Window, kToolTipTimer);
}

void AbandonEdit(TreeListState& s) {
    s.Edit.Item = s.Edit.Column = 0;
    s.Edit.CallbackText = 0;
    // Messages the editor sends while it hides find the edit gone.
    if (s.Edit.Window) ::ShowWindow(s.Edit.Window, SW_HIDE);
}
