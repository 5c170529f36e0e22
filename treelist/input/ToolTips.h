// Tooltips: the whole text of a cut-off item or cell (or of one that holds
// several lines) shown in a tracking tooltip laid over its visible text,
// and tips the parent supplies. All with the lock held.
#pragma once

#include "TreeListState.h"

// Makes the tooltip window when the control has none of its own.
void CreateToolTip(TreeListState& s);
// Shows, moves or hides the tip for what lies under the mouse (the item
// and flags of a hit test); item 0 hides it.
void UpdateToolTip(TreeListState& s, uint32_t item, UINT flags);
// TTN_GETDISPINFOW from the tooltip: hands it the text and the font.
LRESULT ToolTipDispInfo(TreeListState& s, NMTTDISPINFOW& info);
// TVM_SETTOOLTIPS: the tooltip window to use (the control's own stays
// made); the previous one.
HWND SetToolTips(TreeListState& s, HWND window);
// WM_TIMER: the tooltip's timer (id kToolTipTimer) shows a tip whose delay
// ran out, or hides one the mouse left. Takes the lock itself.
void ToolTipTimer(TreeListState& s, UINT_PTR id);
