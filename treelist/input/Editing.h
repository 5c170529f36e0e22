// In-place editing: an edit box or a combo box over an item's text or a
// cell, started directly (TVM_EDITLABELW), by the column's edit setup or by
// asking the parent; check-box and cycling cells. All run with the lock
// held and let it go around their notifications and focus changes.
#pragma once

#include "TreeListState.h"

// Trigger codes besides typed characters and Enter (13).
constexpr UINT kTriggerDoubleClick = 0x10000;
constexpr UINT kTriggerIconClick = 0x10001;
constexpr UINT kTriggerSelectedClick = 0x10002;

// Opens the editor over cell (n, w & 0xFF); w as TVM_EDITLABELW's wParam.
// The editor, or null when none was started.
HWND StartEdit(TreeListState& s, uint32_t n, WPARAM w);
// Asks the parent (TLN_EDITREQUEST) whether cell (n, column) may be edited
// and how, then starts the editor; 1 when one was started.
int RequestEdit(TreeListState& s, uint32_t n, uint32_t column, UINT trigger, LPARAM lParam);
// Runs the edit mode of `column` on SelectedItem: the editor, a step of a
// cycling cell or a check-box toggle; 0 when nothing happened.
int RunColumnAction(TreeListState& s, uint32_t column, UINT trigger, LPARAM lParam);
// Ends the running edit: 0 cancel, 1 commit, 2 commit by Enter. 1 when the
// control stored the result (or handed it to the parent), else 0.
int EndEdit(TreeListState& s, int how);
