// Selection: the selected cell, multiple selection, the caret, marking
// items, the drop-highlight cell and single-expand.
#include "AccessEvents.h"
#include "Hiding.h"
#include "Tables.h"
#include "Notify.h"
#include "Rows.h"
#include "Selection.h"

namespace {

// The last item of n's subtree in tree order (n itself without children).
uint32_t LastInSubtree(const TreeListState& s, uint32_t n) {
    // Follows the last child down until an item has none, through collapsed and hidden items
    // alike.
    for (const TreeListItem* item = ItemOf(s, n); item && item->LastChild; item = ItemOf(s, n)) n = item->LastChild;
    return n;
}

// Looks only at the parents above n, so n is not its own ancestor.
bool IsAncestorOf(const TreeListState& s, uint32_t ancestor, uint32_t n) {
    for (const TreeListItem* item = ItemOf(s, n); item && item->Parent; item = ItemOf(s, item->Parent)) {
        if (item->Parent == ancestor) return true;
    }
    return false;
}

// Selection changes name a cell and carry its column; the single-expand notification uses the
// second mask, for whole items.
constexpr UINT kSelectionMask = TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
constexpr UINT kItemMask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;

// The notification record of cell (n, column) as a selection change reports it.
TVITEMW SelectionItem(const TreeListState& s, uint32_t n, uint32_t column) {
    const TreeListItem* item = ItemOf(s, n);
    // No item, or one deleted meanwhile, is reported as handle 0 under the same mask.
    if (!item) return NotifyItem(kSelectionMask, 0, 0, 0, 0);
    return NotifyItem(kSelectionMask, n, CellState(s, n, column), column, item->Param);
}

TVITEMW PlainItem(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    return item ? NotifyItem(kItemMask, n, item->State, 0, item->Param) : NotifyItem(kItemMask, 0, 0, 0, 0);
}

// Repaints the selected cell of item n: its row when whole rows are
// marked, else the cell.
void RepaintSelected(const TreeListState& s, uint32_t n, uint32_t column, bool wholeRow) {
    if (wholeRow) RepaintRow(s, n);
    else RepaintCell(s, n, column);
}

// The flags of column 0 are in the item's own record, those of the other columns in their cell
// records. Null means there is no such record; callers test for it. The drop highlight uses the
// same flags.
BYTE* CaretFlags(TreeListState& s, uint32_t n, uint32_t column) {
    if (column == 0) {
        TreeListItem* item = ItemOf(s, n);
        return item ? &item->Flags : nullptr;
    }
    TreeListSubItem* cell = CellOf(s, n, column);
    return cell ? &cell->Flags : nullptr;
}

// Expands (or collapses) item n when it is not yet so; false when it vanished.
bool ExpandTo(TreeListState& s, uint32_t n, bool expanded) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return false;
    if (((item->State & TVIS_EXPANDED) != 0) == expanded) return true;
    // A refusal by the parent gives 1 and counts as success, so the walk in SingleExpand goes on
    // past it; only a vanished item stops it.
    return ToggleExpansion(s, n, 0) >= 0;
}

// Single-expand: collapses the old item's branch and expands the new one's
// up to their common ancestor, unless the parent's answer skips a side.
void SingleExpand(TreeListState& s, uint32_t oldItem, uint32_t newItem, UINT action) {
    const LRESULT skip = SendTreeViewNotify(s, TVN_SINGLEEXPAND, action, PlainItem(s, oldItem), PlainItem(s, newItem));
    const bool keepOld = (skip & TVNRET_SKIPOLD) != 0;
    const bool keepNew = (skip & TVNRET_SKIPNEW) != 0;
    // An old item deleted during the notification is treated as if there had been none.
    if (!ItemOf(s, oldItem)) oldItem = 0;
    while (oldItem && newItem && oldItem != newItem) {
        const TreeListItem* o = ItemOf(s, oldItem);
        const TreeListItem* n = ItemOf(s, newItem);
        if (!o || !n) return;
        // The deeper side climbs, and at equal depth the old one does, until both meet. For two
        // siblings the old one is collapsed and climbs to the parent; the new one is now deeper,
        // is expanded and climbs to the same parent. The loop ends there, leaving the common
        // ancestor as it was.
        if (n->Level > o->Level) {
            if (!keepNew && !ExpandTo(s, newItem, true)) return;
            newItem = ItemOf(s, newItem)->Parent;
        } else {
            if (!keepOld && !ExpandTo(s, oldItem, false)) return;
            oldItem = ItemOf(s, oldItem)->Parent;
        }
    }
    if (oldItem == newItem) return;
    // One side has run out, either because the items lie under different root items or because one
    // was 0 from the start. The rest of the other branch is handled up to its root item.
    for (; oldItem && !keepOld; oldItem = ItemOf(s, oldItem)->Parent) {
        if (!ExpandTo(s, oldItem, false)) return;
    }
    for (; newItem && !keepNew; newItem = ItemOf(s, newItem)->Parent) {
        if (!ExpandTo(s, newItem, true)) return;
    }
}

}  // namespace

// Asks the parent with TVN_SELCHANGING, moves the selected bit and SelectedItem, then reports with
// TVN_SELCHANGED. Gives 0 when refused or given a bad cell, 1 when done or already so, and 2 when
// single-expand ran as well.
int SelectCell(TreeListState& s, uint32_t n, uint32_t column, UINT flags) {
    // Column 0 is accepted even when the control has no columns.
    if ((column != 0 && column >= s.ColumnCount) || n > s.ItemCapacity) return 0;
    const bool multi = Multi(s);
    // Choosing the selected cell again changes nothing, except when a multiple selection holds
    // more than one item: then the call goes on.
    if (n == s.SelectedItem && column == s.SelectedColumn && (s.SelectedCount <= 1 || !multi)) return 1;
    // These two flags only steer this method; the parent does not get them in the action.
    UINT action = flags & ~(TLSEL_TOGGLEOFF | TLSEL_REPLACE);
    if (!multi) action &= ~kAlreadySelected;
    const bool wholeRow = HasExStyle(s, TLX_ROWMARK);

    uint32_t oldItem = 0;
    uint32_t oldColumn = 0;
    // When the old selection stays, oldItem remains 0 as well, so the parent is told of no old
    // item.
    bool cleared = true;
    if (multi && !(flags & TLSEL_REPLACE)) {
        // The other selected items keep their selected bit.
        if (s.SelectedItem && PageRowOf(s, s.SelectedItem) >= 0) {
            RepaintSelected(s, s.SelectedItem, s.SelectedColumn, wholeRow || HasExStyle(s, TLX_CELLSELECT));
        }
        cleared = false;
    } else {
        // Every selected item but SelectedItem leaves the selection; after a
        // selection of no item, that may be the one item still selected.
        const TreeListItem* selected = ItemOf(s, s.SelectedItem);
        // SelectedItem may lack the selected bit after TLSEL_TOGGLEOFF, so it counts only when it
        // has it. With SelectedItem alone selected, 1 > 1 fails and the scan over all items is
        // saved.
        const uint32_t kept = (selected && (selected->State & TVIS_SELECTED)) ? 1 : 0;
        if (multi && s.SelectedCount > kept) {
            // The scan goes by item number, not along the tree links, because the parent may
            // delete items from the notifications that each toggle sends.
            for (uint32_t m = s.ItemCapacity; m >= 1 && s.SelectedCount > 0; --m) {
                const TreeListItem* item = ItemOf(s, m);
                if (item && (item->State & TVIS_SELECTED) && m != s.SelectedItem) ToggleSelection(s, m, action);
            }
        }
        oldItem = s.SelectedItem;
        oldColumn = s.SelectedColumn;
    }
    // Those notifications may have cost the new item its record too.
    if (n && !ItemOf(s, n)) return 0;

    TVITEMW itemOld = SelectionItem(s, oldItem, oldColumn);
    TVITEMW itemNew = SelectionItem(s, n, column);
    if (SendTreeViewNotify(s, TVN_SELCHANGINGW, action, itemOld, itemNew)) return 0;
    // The parent may have deleted the item or removed the column meanwhile.
    if ((n && !ItemOf(s, n)) || (column != 0 && column >= s.ColumnCount)) return 0;

    if (cleared) {
        // Read again instead of taking oldItem, since the parent may have changed the selection
        // while it was asked.
        const uint32_t selected = s.SelectedItem;
        if (TreeListItem* item = ItemOf(s, selected)) {
            if (item->Row) RepaintSelected(s, selected, 0, wholeRow || s.SelectedColumn != 0);
            if (item->State & TVIS_SELECTED) {
                item->State &= ~TVIS_SELECTED;
                // The record was filled before the change; it is corrected so that TVN_SELCHANGED
                // shows the old item without its selected bit.
                if (selected == oldItem) itemOld.state &= ~TVIS_SELECTED;
                // The count is unsigned, so it is never taken below 0.
                if (s.SelectedCount) --s.SelectedCount;
                // A new single selection below says it for both.
                if (!n) AccessItemEvent(s, EVENT_OBJECT_SELECTIONREMOVE, selected);
            }
        }
        s.SelectedItem = s.SelectedColumn = 0;
    }
    if (n) {
        TreeListItem* item = ItemOf(s, n);
        // The item loses its selected bit here but still becomes SelectedItem below, so
        // SelectedItem alone does not prove that an item is selected.
        if (multi && (flags & TLSEL_TOGGLEOFF)) {
            if (item->State & TVIS_SELECTED) {
                item->State &= ~TVIS_SELECTED;
                if (s.SelectedCount) --s.SelectedCount;
                AccessItemEvent(s, EVENT_OBJECT_SELECTIONREMOVE, n);
            }
        } else if (!(item->State & TVIS_SELECTED)) {
            item->State |= TVIS_SELECTED;
            ++s.SelectedCount;
            // The first selected item is announced as the selection, further ones as additions to
            // it.
            AccessItemEvent(s, s.SelectedCount == 1 ? EVENT_OBJECT_SELECTION : EVENT_OBJECT_SELECTIONADD, n, true);
        }
        if (column != 0) EnsureCell(s, n, column);
        // Taken after the bit has changed, so that TVN_SELCHANGED reports the state the cell has
        // now.
        itemNew.state = CellState(s, n, column);
        if (item->Row) RepaintSelected(s, n, column, wholeRow || HasExStyle(s, TLX_CELLSELECT));
        s.SelectedItem = n;
        s.SelectedColumn = column;
    } else {
        // No item stays the single selection (the other selected items of a
        // multiple selection keep their bit).
        s.SelectedItem = s.SelectedColumn = 0;
        itemNew.state = 0;
    }
    SendTreeViewNotify(s, TVN_SELCHANGEDW, action, itemOld, itemNew);

    int result = 1;
    if (HasStyle(s, TVS_SINGLEEXPAND)) {
        SingleExpand(s, oldItem, n, action);
        result = 2;
    }
    // SelectedItem is read afresh, since the notifications and single-expand above may have moved
    // the selection away from n.
    if (HasStyle(s, TVS_SHOWSELALWAYS) && s.SelectedItem) {
        EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
    }
    return result;
}

// Flips one item's selected bit with its own pair of notifications, without moving SelectedItem.
// That item itself is left out: its bit is changed by SelectCell. Gives 0 when nothing changed.
int ToggleSelection(TreeListState& s, uint32_t n, UINT action) {
    TreeListItem* item = ItemOf(s, n);
    if (!item || n == s.SelectedItem) return 0;
    // The old side stays empty in both notifications, because no other item loses anything by this
    // change.
    const TVITEMW none = SelectionItem(s, 0, 0);
    if (SendTreeViewNotify(s, TVN_SELCHANGINGW, action, none, SelectionItem(s, n, 0))) return 0;
    if (!(item = ItemOf(s, n))) return 0;
    // The count follows the bit at once, so that a parent deleting the item
    // from the notification below leaves it right.
    item->State ^= TVIS_SELECTED;
    if (item->State & TVIS_SELECTED) ++s.SelectedCount;
    else if (s.SelectedCount) --s.SelectedCount;
    AccessItemEvent(s, (item->State & TVIS_SELECTED) ? EVENT_OBJECT_SELECTIONADD : EVENT_OBJECT_SELECTIONREMOVE, n);
    SendTreeViewNotify(s, TVN_SELCHANGEDW, action, none, SelectionItem(s, n, 0));
    // The parent may have deleted the item in the last notification, and an item without a row has
    // nothing to repaint.
    if ((item = ItemOf(s, n)) && item->Row) RepaintSelected(s, n, 0, HasExStyle(s, TLX_ROWMARK));
    return 1;
}

int SetDropTarget(TreeListState& s, uint32_t n, uint32_t column) {
    int result = 1;
    // Without cell selection the highlight belongs to the item as a whole and is kept in column 0.
    if (!HasExStyle(s, TLX_CELLSELECT)) column = 0;
    // A bad target becomes "no target": the present highlight is removed and the result is 0.
    if ((column != 0 && column >= s.ColumnCount) || n > s.ItemCapacity) {
        n = column = 0;
        result = 0;
    }
    if (n == s.DropHiliteItem && column == s.DropHiliteColumn) return result;
    // The old mark is cleared before the fields change, because only they tell which cell carries
    // it.
    if (BYTE* flags = CaretFlags(s, s.DropHiliteItem, s.DropHiliteColumn)) {
        *flags &= static_cast<BYTE>(~kFlagDropHilite);
        RepaintCell(s, s.DropHiliteItem, s.DropHiliteColumn);
    }
    if (n == 0) {
        s.DropHiliteItem = s.DropHiliteColumn = 0;
        return result;
    }
    BYTE* flags = CaretFlags(s, n, column);
    if (!flags) return 0;
    *flags |= kFlagDropHilite;
    s.DropHiliteItem = n;
    s.DropHiliteColumn = column;
    RepaintCell(s, n, column);
    return result;
}

void SetCaretMark(TreeListState& s, uint32_t n, uint32_t column) {
    // Removing the old mark first keeps it to one cell at a time; a missing item then simply
    // leaves no caret.
    RemoveCaretMark(s);
    if (!ItemOf(s, n)) return;
    // A cell without a record has no flag to set; CaretItem and CaretColumn still remember the
    // position.
    if (BYTE* flags = CaretFlags(s, n, column)) *flags |= kFlagCaret;
    s.CaretItem = n;
    s.CaretColumn = column;
    RepaintCell(s, n, column);
}

void RemoveCaretMark(TreeListState& s) {
    if (TreeListItem* item = ItemOf(s, s.CaretItem)) {
        item->Flags &= static_cast<BYTE>(~kFlagCaret);
        // The item's own flag and the cell's are both cleared, so it does not matter which of the
        // two carried the mark.
        if (TreeListSubItem* cell = CellOf(s, s.CaretItem, s.CaretColumn)) cell->Flags &= static_cast<BYTE>(~kFlagCaret);
        RepaintCell(s, s.CaretItem, s.CaretColumn);
    }
    s.CaretItem = s.CaretColumn = 0;
}

// ---------------------------------------------------------------------------
// Message handlers

LRESULT SelectItem(TreeListState& s, uint32_t n, ULONG_PTR kind) {
    switch (kind) {
        case TVGN_CARET: return SelectCell(s, n, 0, 0) != 0 ? 1 : 0;
        // Column -2 asks for the item as the first row. Only a missing item fails; one that could
        // not be shown still gives 1.
        case TVGN_FIRSTVISIBLE: return EnsureVisible(s, n, -2) >= 0 ? 1 : 0;
        case TVGN_DROPHILITE: return SetDropTarget(s, n, 0);
        default: return 0;
    }
}

LRESULT ChooseCell(TreeListState& s, uint32_t n, uint32_t column) {
    if (!HasExStyle(s, TLX_CELLSELECT)) column = 0;
    return SelectCell(s, n, column, 0) != 0 ? 1 : 0;
}

LRESULT MoveCaret(TreeListState& s, uint32_t n, uint32_t column) {
    constexpr uint32_t kKeep = 0xFFFFFFFF;   // -1: keep the current value
    const bool caret = s.CaretItem != 0;
    // Without a caret, "keep" refers to the selected cell, each coordinate on its own.
    if (n == kKeep) n = caret ? s.CaretItem : s.SelectedItem;
    if (column == kKeep) column = caret ? s.CaretColumn : s.SelectedColumn;
    if (!HasExStyle(s, TLX_CELLSELECT)) column = 0;
    else if (column != 0 && column >= s.ColumnCount) return 0;
    if (n == s.CaretItem && column == s.CaretColumn) return 1;
    if (n == 0) {
        RemoveCaretMark(s);
        return 1;
    }
    TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    // In single selection the caret does not move by itself: the selection goes there,
    // notifications included, and the parent can refuse.
    if (!Multi(s)) return SelectCell(s, n, column, 0) != 0 ? 1 : 0;

    RemoveCaretMark(s);
    if (BYTE* flags = CaretFlags(s, n, column)) *flags |= kFlagCaret;
    s.CaretItem = n;
    s.CaretColumn = column;
    // On an item already selected, SelectedItem follows the caret without notifications, as no
    // selected bit changes; the previous item keeps its bit. On any other item only the caret
    // moves.
    if (item->State & TVIS_SELECTED) {
        const uint32_t previous = s.SelectedItem;
        // Repainting the two cells is enough while the column stays the same and rows are not
        // marked whole; otherwise both rows are drawn again.
        const bool asCells = column == s.SelectedColumn && !HasExStyle(s, TLX_ROWMARK);
        if (previous != n) RepaintSelected(s, previous, s.SelectedColumn, !asCells);
        s.SelectedItem = n;
        s.SelectedColumn = column;
        RepaintSelected(s, n, column, !asCells);
    } else {
        RepaintCell(s, n, column);
    }
    return 1;
}

LRESULT MarkItems(TreeListState& s, uint32_t given, bool descendants, bool select) {
    if (!Multi(s)) return 0;
    const uint32_t start = given == kHandleRoot ? s.FirstRootItem : given;
    const TreeListItem* item = ItemOf(s, start);
    if (!item) return 0;
    // The walk covers `start`, its following siblings and, on request,
    // their subtrees; it never climbs above their parent.
    const uint32_t top = item->Parent;
    for (uint32_t n = start; n;) {
        item = ItemOf(s, n);
        // Only items in the wrong state are toggled, so the parent hears of real changes only.
        // SelectedItem is passed over, as ToggleSelection would leave it alone anyway.
        if (n != s.SelectedItem && ((item->State & TVIS_SELECTED) != 0) != select) ToggleSelection(s, n, 0);
        // Once the parent has deleted the item, its links are gone and the walk cannot go on.
        if (!(item = ItemOf(s, n))) break;
        n = descendants ? NextInSubtree(s, n, top) : item->NextSibling;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Walks of a multiple selection, shared by the mouse, the keyboard and
// accessibility

uint32_t NextDescendantBySelection(const TreeListState& s, uint32_t x, uint32_t top, bool selected) {
    if (x == kHandleRoot) {
        x = s.FirstRootItem;
        top = 0;
        // The loop below starts after x, so the first root item has to be tested here.
        if (x && IsSelected(s, x) == selected) return x;
    }
    for (x = NextInSubtree(s, x, top); x; x = NextInSubtree(s, x, top)) {
        if (IsSelected(s, x) == selected) return x;
    }
    return 0;
}

void MatchHiddenDescendants(TreeListState& s, uint32_t n, UINT cause) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || !item->FirstChild) return;
    const TreeListItem* child = ItemOf(s, item->FirstChild);
    // A first child with a row means the branch is open, and its items keep their own selection.
    if (!child || child->Row) return;
    const bool selected = (item->State & TVIS_SELECTED) != 0;
    // Searches for descendants in the opposite state, so those that match already send nothing.
    // Each search goes on from d, so one whose toggle was refused is passed and not tried again.
    for (uint32_t d = NextDescendantBySelection(s, n, n, !selected); d;
         d = NextDescendantBySelection(s, d, n, !selected)) {
        ToggleSelection(s, d, cause);
        // The parent may have deleted either meanwhile.
        if (!ItemOf(s, n) || !ItemOf(s, d)) return;
    }
}

uint32_t ShownAncestorOrSelf(const TreeListState& s, uint32_t n) {
    // The step moves n along with the record, so the number returned is that of the item found; 0
    // means no item on the way up has a row.
    for (const TreeListItem* item = ItemOf(s, n); item; item = ItemOf(s, n = item->Parent)) {
        if (item->Row) return n;
    }
    return 0;
}

void SelectBetween(TreeListState& s, uint32_t anchor, uint32_t item, UINT cause) {
    // An end inside a collapsed branch has no row, so the row of its nearest shown ancestor stands
    // for it in the comparison.
    const TreeListItem* a = ItemOf(s, ShownAncestorOrSelf(s, anchor));
    const TreeListItem* b = ItemOf(s, ShownAncestorOrSelf(s, item));
    if (!a || !b) return;
    // With the anchor in row 7 and the item in row 3, the item is the upper end and the walk runs
    // from it down to the anchor. Equal rows take the anchor as the upper end.
    const uint32_t upper = a->Row <= b->Row ? anchor : item;
    const uint32_t lower = upper == anchor ? item : anchor;
    // Both ends are left out, the callers' own business; between them the walk follows the tree,
    // so items in collapsed branches are selected too.
    for (uint32_t x = NextInTree(s, upper); x && x != lower; x = NextInTree(s, x)) {
        // A hidden item and its subtree are not in the range.
        if (IsHiddenItem(*ItemOf(s, x)) && !IsAncestorOf(s, x, lower)) {
            // Jumping to the last item of the subtree makes the next step continue behind it. A
            // hidden ancestor of the lower end is not jumped, or the walk would miss its end and
            // run on through the tree.
            x = LastInSubtree(s, x);
            continue;
        }
        if (!IsSelected(s, x)) ToggleSelection(s, x, cause);
        if (!ItemOf(s, x)) return;
    }
}
