// Hidden and greyed items: setting the bits one item at a time or for every
// item through the caller's filter, and keeping the rows and the selection
// right afterwards.
#include "AccessEvents.h"
#include "Hiding.h"
#include "Rows.h"
#include "Selection.h"

#include <algorithm>

namespace {

UINT ViewBits(const TreeListItem& item) { return (item.State & kViewStateBits) >> kViewStateShift; }
UINT StateBits(UINT viewBits) { return (viewBits << kViewStateShift) & kViewStateBits; }

// The selection was on a row (formerRow = its Row, 0 when it had none) that
// hiding took away: it moves to the nearest ancestor that has a row, else to
// the row now in its place, else to no item.
void MoveSelectionOffHidden(TreeListState& s, uint32_t selected, uint32_t formerRow) {
    const TreeListItem* item = ItemOf(s, selected);
    if (!item || selected != s.SelectedItem || item->Row || formerRow == 0) return;
    uint32_t target = ShownAncestorOrSelf(s, selected);
    if (!target && s.RowCount) target = s.RowTable[std::min(formerRow - 1, s.RowCount - 1)];
    SelectCell(s, target, target ? s.SelectedColumn : 0, TVC_UNKNOWN);
}

uint32_t RowOfSelection(const TreeListState& s) {
    const TreeListItem* item = ItemOf(s, s.SelectedItem);
    return item ? item->Row : 0;
}

// The rows after item n was hidden or shown again.
void RowsAfterHiding(TreeListState& s, uint32_t n, bool hidden) {
    const TreeListItem* item = ItemOf(s, n);
    if (hidden) {
        // Its rows and its subtree's go; the rows before it stay as they are.
        if (!item->Row) return;
        const uint32_t row = item->Row - 1;
        RebuildRows(s, row ? s.RowTable[row - 1] : 0);
    } else {
        // It gets rows again when its parent shows its children.
        const TreeListItem* parent = ItemOf(s, item->Parent);
        if (parent && (!parent->Row || !(parent->State & TVIS_EXPANDED))) return;
        RebuildRows(s, item->Parent);
    }
    AccessRowsReordered(s);
}

}  // namespace

bool HiddenOrUnderHidden(const TreeListState& s, uint32_t n) {
    for (const TreeListItem* item = ItemOf(s, n); item; item = ItemOf(s, item->Parent)) {
        if (IsHiddenItem(*item)) return true;
    }
    return false;
}

LRESULT SetItemView(TreeListState& s, uint32_t n, UINT bits) {
    TreeListItem* item = ItemOf(s, n);
    // A sort walks the sibling chains with the lock let go: the rows wait.
    if (!item || s.Busy) return -1;
    const UINT before = item->State & kViewStateBits;
    const UINT after = StateBits(bits);
    if (before == after) return static_cast<LRESULT>(ViewBits(*item));
    const uint32_t selected = s.SelectedItem;
    const uint32_t selectedRow = RowOfSelection(s);
    item->State = (item->State & ~kViewStateBits) | after;
    if ((before ^ after) & kStateGreyed) RepaintRow(s, n);
    if ((before ^ after) & kStateHidden) {
        RowsAfterHiding(s, n, (after & kStateHidden) != 0);
        MoveSelectionOffHidden(s, selected, selectedRow);
    }
    return static_cast<LRESULT>(before >> kViewStateShift);
}

LRESULT GetItemView(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    return item ? static_cast<LRESULT>(ViewBits(*item)) : -1;
}

LRESULT FilterItems(TreeListState& s, const TLFILTER* filter) {
    if (s.Busy) return -1;
    const PFNTLFILTER function = filter ? filter->lpfnFilter : nullptr;
    const LPARAM filterParam = filter ? filter->lParam : 0;
    const uint32_t selected = s.SelectedItem;
    const uint32_t selectedRow = RowOfSelection(s);
    bool changed = false;
    // The lock stays held around the calls: the items cannot change under
    // the walk, since a message the function sends is refused.
    for (uint32_t n = s.FirstRootItem; n; n = NextInTree(s, n)) {
        TreeListItem* item = ItemOf(s, n);
        const UINT bits = function ? StateBits(function(s.Window, ItemHandle(n), item->Param, filterParam)) : 0;
        if ((item->State & kViewStateBits) == bits) continue;
        item->State = (item->State & ~kViewStateBits) | bits;
        changed = true;
    }
    if (changed) {
        RebuildRows(s, 0);
        RepaintRows(s);
        AccessRowsReordered(s);
        MoveSelectionOffHidden(s, selected, selectedRow);
    }
    return static_cast<LRESULT>(s.RowCount);
}
