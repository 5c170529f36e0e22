// Rows: the depth-first walk, the row table, expansion, and the repaint
// requests of rows and cells.
// All run with the lock held; every one that talks to the parent lets the
// lock go meanwhile, so callers re-read item records by number afterwards.
#pragma once

#include "TreeListState.h"

// The item after n in depth-first order over the whole tree, expanded or
// not (first child, else next sibling, else the next sibling of the nearest
// ancestor that has one); 0 at the end.
uint32_t NextInTree(const TreeListState& s, uint32_t n);
// The same walk kept inside the subtree of `top` (0 = the whole tree).
uint32_t NextInSubtree(const TreeListState& s, uint32_t n, uint32_t top);

// Brings the row table up to date from item `from` (which has a row), or
// from the start for 0.
void RebuildRows(TreeListState& s, uint32_t from);
// Expands a collapsed item or collapses an expanded one, with its
// notifications. `extra` is TVIS_EXPANDPARTIAL for a partial expansion.
// 0 done, 1 refused by the parent, -1 the item vanished.
int ToggleExpansion(TreeListState& s, uint32_t n, UINT extra);
// TVM_ENSUREVISIBLE: -1 bad item, 0 not made visible or expanded on the
// way, 1 it had a row already. Column -2 makes the item the first row.
int EnsureVisible(TreeListState& s, uint32_t n, int column);

// Repaint requests: invalidate, without erasing, what has to be drawn again.
void RepaintRows(const TreeListState& s);
void RepaintRow(const TreeListState& s, uint32_t n);
void RepaintCell(const TreeListState& s, uint32_t n, uint32_t column);
void RepaintColumn(const TreeListState& s, uint32_t column);
// Row index of item n when it is on the page, else -1.
int PageRowOf(const TreeListState& s, uint32_t n);

// TVM_EXPAND: `action` is TVE_COLLAPSE, TVE_EXPAND or TVE_TOGGLE with
// TVE_COLLAPSERESET / TVE_EXPANDPARTIAL. 1 done, 0 refused or bad.
LRESULT Expand(TreeListState& s, uint32_t n, UINT action);
// TVM_GETNEXTITEM: the item in `relation` (TVGN_*, TLGN_*) to item n (or
// to the root, kHandleRoot); 0 for none.
LRESULT NextItem(const TreeListState& s, uint32_t n, ULONG_PTR relation);
// TVM_GETITEMRECT: the row box of item n on the page, across the whole
// row or (column >= 0) across that column; with `textOnly` from the text
// part's left edge. False, with an empty box, for an item not on the page.
bool ItemRect(TreeListState& s, uint32_t n, int column, bool textOnly, RECT* rc);
// TLM_QUERYVISIBILITY: -1 bad item, 0 no row, 1 off the page or the column
// outside, 2 on the partial last row, 3 the column cut, 4 wholly shown.
LRESULT QueryVisibility(const TreeListState& s, uint32_t n, uint32_t column);
// The row index of item n (-1 without a row or item) and the item of a row.
LRESULT RowOfItem(const TreeListState& s, uint32_t n);
LRESULT ItemAtRow(const TreeListState& s, ULONG_PTR row);
