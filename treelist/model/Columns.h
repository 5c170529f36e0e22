// Columns of the tree-list: the edges in ColumnX and the width bookkeeping
// of fixed and weighted columns. The header window that shows them belongs
// to input/ (Header.h): a width change here records a request for its item
// (see TreeListRequests). All with the lock held unless noted.
#pragma once

#include "TreeListState.h"

// UpdateColumnX's answer when no column edge moved.
constexpr int kNoColumnChange = 0x10000;

// Rebuilds ColumnX; the old left edge of the first column whose right edge
// changed, or kNoColumnChange.
int UpdateColumnX(TreeListState& s);

// Invalidates the client area right of a column edge (UpdateColumnX's
// answer) from y = `top` down; nothing for kNoColumnChange.
void InvalidateFromColumnEdge(const TreeListState& s, int edge, int top);

// After a change of column widths: ColumnX, the repaint from the first
// moved edge (below `top`), the horizontal scroll bar.
void RelayoutColumns(TreeListState& s, int top);

// Spreads a signed pixel change over the weighted columns so that their
// widths change by exactly `delta` in total. `skip` names a record that is
// not counted yet (a column being inserted at that position): the
// distribution then runs over the records 0 .. ColumnCount without it.
void DistributeColumnWidth(TreeListState& s, int delta, int skip = -1);

// The widest content of a column over all rows, from the layout (texts not
// measured yet are measured now); 0 for a column that does not exist.
int MeasureColumnContent(TreeListState& s, uint32_t column);

// The column part of a client-width change (WM_SIZE), once ClientWidth
// holds the new width: the weighted columns take up the difference and the
// moved column edges are repainted.
void ResizeWeightedColumns(TreeListState& s, int oldWidth);

// Column c takes `width`: its record and the total it counts in (weighted
// or fixed); its header item follows (a request).
void GiveColumnWidth(TreeListState& s, uint32_t c, int width);

// After a change of Dpi from `oldDpi`: the fixed-width columns' widths in
// proportion, rounded so that their total is the old total in proportion;
// every minimum width in proportion; the header items and ColumnX follow.
// Weighted columns keep sharing what the client width gives them.
void RescaleColumns(TreeListState& s, UINT oldDpi);
