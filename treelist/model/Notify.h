// Talking to the parent: notifications and display-information requests.
// The lock is let go while the parent is called, so callers re-read item
// records by number afterwards.
#pragma once

#include "TreeListState.h"

// Sends WM_NOTIFY to the parent with hwndFrom, idFrom and code filled in;
// the lock is let go meanwhile.
LRESULT SendNotify(TreeListState& s, int code, NMHDR* header);

// A TVITEMW as the tree-view notifications fill it: stateMask, pszText and
// cchTextMax all ones, cChildren = column.
TVITEMW NotifyItem(UINT mask, uint32_t item, UINT state, uint32_t column, LPARAM param);
LRESULT SendTreeViewNotify(TreeListState& s, int code, UINT action, const TVITEMW& itemOld,
                           const TVITEMW& itemNew);

// The state a notification reports for cell (item, column): the item's
// State, or for a column >= 1 whose cell exists the item's State & 0xE2
// with the cell's State.
UINT CellState(const TreeListState& s, uint32_t n, uint32_t column);

// What a display-information request returned.
struct DispInfo {
    LPCWSTR text;             // valid until the next request into the same buffer
    int textLength;
    int image;
};
// Asks the parent (TVN_GETDISPINFOW) for the values in `wanted` (TVIF_TEXT,
// TVIF_IMAGE, TVIF_SELECTEDIMAGE, TVIF_CHILDREN) of item n, or of its cell
// in `column` >= 1; the text goes through DispTextA, or DispTextB with
// `secondBuffer`. `record` may name a record that is not in the item table
// yet (an item being inserted); otherwise it is looked up by number. False
// when the item (or the cell) is gone afterwards.
bool RequestDispInfo(TreeListState& s, uint32_t n, uint32_t column, UINT wanted, bool secondBuffer,
                     DispInfo* out, TreeListItem* record = nullptr);
