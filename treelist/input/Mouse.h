// Hit testing and the operations that mouse and keyboard input share:
// check toggling and the walks over hidden descendants of a multiple
// selection. All run with the lock held.
#pragma once

#include "TreeListState.h"

// What lies under a client point: the item (0 for none) and the TVHT_ /
// TLHT_ flags, with the column in bits 24 to 31 for a cell hit.
struct HitResult {
    uint32_t item;
    UINT flags;
};
HitResult HitTest(TreeListState& s, int x, int y);

// Whether item n exists and carries the selected bit.
inline bool IsSelected(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    return item && (item->State & TVIS_SELECTED);
}

// The tree column's flags that select an item (image, label, state image).
constexpr UINT kHitItemMask = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// The cell flags that select a cell (icon and label).
constexpr UINT kHitCellMask = TLHT_ONCELLICON | TLHT_ONCELLLABEL;

// Toggles the check box of item n (moving the single check under
// TLX_ONECHECK) and sends TLN_CHECKCHANGED with the position (x, y).
void ToggleItemCheck(TreeListState& s, uint32_t n, int x, int y);

// The pre-order successor of x inside the subtree of `top` (0: the whole
// tree) whose selected bit equals `selected`; 0 when none. A start of
// TVI_ROOT begins with the first top-level item itself.
uint32_t NextDescendantBySelection(const TreeListState& s, uint32_t x, uint32_t top, bool selected);

// When item n has collapsed children, brings every descendant to n's own
// selected state, one ToggleSelection each with `cause`.
void MatchHiddenDescendants(TreeListState& s, uint32_t n, UINT cause);

// Walks from item n up through its parents to the first item with a row; 0 when none.
uint32_t ShownAncestorOrSelf(const TreeListState& s, uint32_t n);

// Selects, with ToggleSelection and `cause`, every unselected item that the
// pre-order walk meets from the upper of `anchor` and `item` to the lower
// one (by the rows of their shown ancestors).
void SelectBetween(TreeListState& s, uint32_t anchor, uint32_t item, UINT cause);

// The mouse messages: `keys` the MK_ keys and buttons held, `pt` the client
// point. `msg` names the button event (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, WM_RBUTTONDBLCLK). ButtonDown runs with the lock held;
// the others take it themselves.
void ButtonDown(TreeListState& s, UINT msg, UINT keys, POINT pt);
void LeftButtonUp(TreeListState& s, UINT keys, POINT pt);
void RightButtonUp(TreeListState& s);
void MouseMove(TreeListState& s, UINT keys, POINT pt);
