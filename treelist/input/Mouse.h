// Hit testing and the mouse messages. All run with the lock held unless
// noted.
#pragma once

#include "TreeListState.h"

// What lies under a client point: the item (0 for none) and the TVHT_ /
// TLHT_ flags, with the column in bits 24 to 31 for a cell hit.
struct HitResult {
    uint32_t item;
    UINT flags;
};
HitResult HitTest(TreeListState& s, int x, int y);

// The tree column's flags that select an item (image, label, state image).
constexpr UINT kHitItemMask = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// The cell flags that select a cell (icon and label).
constexpr UINT kHitCellMask = TLHT_ONCELLICON | TLHT_ONCELLLABEL;

// The mouse messages: `keys` the MK_ keys and buttons held, `pt` the client
// point. `msg` names the button event (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, WM_RBUTTONDBLCLK). ButtonDown runs with the lock held;
// the others take it themselves.
void ButtonDown(TreeListState& s, UINT msg, UINT keys, POINT pt);
void LeftButtonUp(TreeListState& s, UINT keys, POINT pt);
void RightButtonUp(TreeListState& s);
void MouseMove(TreeListState& s, UINT keys, POINT pt);
