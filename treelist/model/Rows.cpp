// The row table, expansion and collapse, navigation between items, item
// rectangles and visibility, and the repaint requests.
#include "AccessEvents.h"
#include "Layout.h"
#include "Notify.h"
#include "Hiding.h"
#include "Items.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"

#include <algorithm>

namespace {

// The item shown after n: its first child not hidden when it is expanded,
// else the next sibling not hidden of it or of its nearest ancestor that
// has one.
uint32_t NextRowItem(const TreeListState& s, const TreeListItem* item) {
    if (item->State & TVIS_EXPANDED) {
        // An expanded item whose children are all hidden falls through to the sibling search, just
        // like an item without children.
        if (const uint32_t child = ShownSiblingFrom(s, item->FirstChild)) return child;
    }
    while (item) {
        if (const uint32_t next = ShownSiblingFrom(s, item->NextSibling)) return next;
        item = ItemOf(s, item->Parent);
    }
    return 0;
}

// Row = 0 on every descendant of n, expanded or not.
void ClearDescendantRows(TreeListState& s, uint32_t n) {
    // The walk ignores the expanded bit, so items deep inside collapsed branches are reached too.
    for (uint32_t d = NextInSubtree(s, n, n); d; d = NextInSubtree(s, d, n)) ItemOf(s, d)->Row = 0;
}

// Empties row entries from..RowCount-1; an entry's item forgets its row
// only when it still holds that row (the entry may name a deleted item).
void ClearRowsFrom(TreeListState& s, uint32_t from) {
    for (uint32_t r = from; r < s.RowCount; ++r) {
        // Row counts from 1 and the table from 0: entry 4 belongs to an item only while that
        // item's Row is 5.
        if (TreeListItem* item = ItemOf(s, s.RowTable[r]); item && item->Row == r + 1) item->Row = 0;
        s.RowTable[r] = 0;
    }
}

// Climbs the parent links from n. An item is not its own ancestor, and 0 never matches because the
// loop stops at an item without a parent.
bool IsAncestor(const TreeListState& s, uint32_t ancestor, uint32_t n) {
    for (const TreeListItem* item = ItemOf(s, n); item && item->Parent; item = ItemOf(s, item->Parent)) {
        if (item->Parent == ancestor) return true;
    }
    return false;
}

LRESULT Handle(uint32_t n) { return static_cast<LRESULT>(n); }

}  // namespace

// ---------------------------------------------------------------------------
// Walks

uint32_t NextInTree(const TreeListState& s, uint32_t n) { return NextInSubtree(s, n, 0); }

// Starting with n equal to top enters its children. Later the climb stops on reaching top, so
// neither top nor its siblings are returned; a top without children gives 0 at once. With top 0
// the climb ends above a root item instead.
uint32_t NextInSubtree(const TreeListState& s, uint32_t n, uint32_t top) {
    const TreeListItem* item = ItemOf(s, n);
    if (item && item->FirstChild) return item->FirstChild;
    while (item && n != top) {
        if (item->NextSibling) return item->NextSibling;
        n = item->Parent;
        item = ItemOf(s, n);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The row table

void RebuildRows(TreeListState& s, uint32_t from) {
    const uint32_t oldCount = s.RowCount;
    const TreeListItem* start = ItemOf(s, from);
    // The partial rebuild needs a starting row that is still right: the entry at Row - 1 must name
    // this very item. Otherwise the whole table is built from the first root item.
    if (start && (start->Row == 0 || start->Row > s.RowCount || s.RowTable[start->Row - 1] != from)) start = nullptr;
    uint32_t n;
    uint32_t firstChanged;
    if (!start) {
        ClearRowsFrom(s, 0);
        const uint32_t first = ShownSiblingFrom(s, s.FirstRootItem);
        if (!first) {
            s.RowCount = 0;
            // A table that was empty before and stays empty needs neither a repaint nor a new
            // scroll range.
            if (oldCount) {
                ::InvalidateRect(s.Window, nullptr, TRUE);
                UpdateVScroll(s);
            }
            return;
        }
        s.RowTable[0] = first;
        ItemOf(s, first)->Row = 1;
        n = 1;
        firstChanged = 0;
    } else {
        // The 1-based Row is also the index of the entry after it. A start item with Row 3 sits in
        // entry 2, so filling goes on at entry 3 while the repaint begins at row 2, the item's
        // own.
        n = start->Row;
        firstChanged = n - 1;
        // This has to come before the refill and before RowCount changes: it clears up to the old
        // count, so items that drop out of the table end with Row 0, and those that stay get their
        // new number below.
        ClearRowsFrom(s, n);
    }
    // Each step follows from the item just entered, so children of collapsed items and hidden
    // branches are never reached and get no row.
    for (uint32_t next = NextRowItem(s, ItemOf(s, s.RowTable[n - 1])); next;) {
        TreeListItem* item = ItemOf(s, next);
        s.RowTable[n] = next;
        item->Row = ++n;
        next = NextRowItem(s, item);
    }
    s.RowCount = n;
    // A change at or above the top row repaints from the top. Otherwise, with rows 20 pixels high,
    // TopRow 10 and the first change in row 13, y is 60.
    const int y = static_cast<int>(firstChanged) <= s.TopRow
                      ? 0
                      : s.ItemHeight * (static_cast<int>(firstChanged) - s.TopRow);
    RECT rc;
    ::GetClientRect(s.Window, &rc);
    if (y < rc.bottom) {
        rc.top = y;
        ::InvalidateRect(s.Window, &rc, FALSE);
    }
    // This may move TopRow back into the new range, and it lets the lock go while the bar is set,
    // so callers look their items up again after a rebuild.
    if (s.RowCount != oldCount) UpdateVScroll(s);
}

int ToggleExpansion(TreeListState& s, uint32_t n, UINT extra) {
    if (n > s.ItemCapacity) return 0;
    TreeListItem* item = ItemOf(s, n);
    if (!item) return -1;
    const bool collapsing = (item->State & TVIS_EXPANDED) != 0;
    // The parent is told the state the item is about to have, not the present one; for a collapse
    // the expanded-once bit is taken out as well.
    UINT announced = item->State ^ TVIS_EXPANDED;
    if (collapsing) announced &= ~TVIS_EXPANDEDONCE;
    const UINT mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    const LRESULT refused = SendTreeViewNotify(s, TVN_ITEMEXPANDINGW, collapsing ? TVE_COLLAPSE : TVE_EXPAND,
                                               TVITEMW{}, NotifyItem(mask, n, announced, 0, item->Param));
    // The parent ran without the lock and may have deleted the item. This is tested before the
    // refusal, so a vanished item gives -1 whatever the answer was.
    if (!(item = ItemOf(s, n))) return -1;
    if (refused) return 1;

    const UINT onceBefore = item->State & TVIS_EXPANDEDONCE;
    // Every toggle clears the partial bit, and only `extra` brings it back, so a collapse or a
    // plain expansion never leaves it set.
    item->State = ((item->State ^ TVIS_EXPANDED) & ~TVIS_EXPANDPARTIAL) | extra;
    const bool expanded = (item->State & TVIS_EXPANDED) != 0;
    AccessItemEvent(s, EVENT_OBJECT_STATECHANGE, n);
    // An item without a row lies in a collapsed or hidden branch; its new state matters only once
    // that branch is shown, so the table stays as it is.
    if (item->Row) {
        const uint32_t rowsBefore = s.RowCount;
        // Row numbers left inside the branch are wiped first, so that after the rebuild only the
        // descendants it reached have one. On a collapse, clearing the old table entries does
        // this.
        if (expanded) ClearDescendantRows(s, n);
        RebuildRows(s, n);
        if (!(item = ItemOf(s, n))) return -1;
        // The accessible outline's children are the rows: a client that
        // keeps them reads them again.
        if (s.RowCount != rowsBefore) AccessRowsReordered(s);
    }
    // The expanded-once bit as it was before the change, also on a collapse.
    const UINT reported = (item->State & ~TVIS_EXPANDEDONCE) | onceBefore;
    SendTreeViewNotify(s, TVN_ITEMEXPANDEDW, expanded ? TVE_EXPAND : TVE_COLLAPSE, TVITEMW{},
                       NotifyItem(mask, n, reported, 0, item->Param));
    if (!ItemOf(s, n)) return -1;

    // A selected item deleted during the notifications leaves a number without a record, so the
    // selection becomes empty.
    if (s.SelectedItem && !ItemOf(s, s.SelectedItem)) {
        s.SelectedItem = s.SelectedColumn = 0;
    } else if (const TreeListItem* selected = ItemOf(s, s.SelectedItem);
               !expanded && selected && !selected->Row && IsAncestor(s, n, s.SelectedItem)) {
        // The selection was inside the collapsed branch: it moves up to the
        // nearest ancestor that still has a row.
        uint32_t a = selected->Parent;
        while (a && !ItemOf(s, a)->Row) a = ItemOf(s, a)->Parent;
        // The search ends at n itself when n has a row, and higher up when n lies in a collapsed
        // branch. SelectCell asks the parent, which can refuse the move.
        if (a) SelectCell(s, a, s.SelectedColumn, 0);
        // The parent may have deleted the item while the selection moved.
        if (!ItemOf(s, n)) return -1;
    }
    return 0;
}

int EnsureVisible(TreeListState& s, uint32_t n, int column) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return -1;
    // A hidden item (or one under a hidden ancestor) cannot get a row:
    // nothing on its way is expanded for it.
    if (HiddenOrUnderHidden(s, n)) return 0;
    int result = 1;
    if (!item->Row) {
        result = 0;
        // The path is opened from the inside out. Inner ancestors have no row yet, so expanding
        // them leaves the row table alone; the rebuild comes with the outermost collapsed one,
        // which brings in the whole path.
        for (uint32_t a = item->Parent; a;) {
            const TreeListItem* ancestor = ItemOf(s, a);
            if (!ancestor) return 0;
            if (!(ancestor->State & TVIS_EXPANDED)) {
                // A refusal or a vanished ancestor ends the attempt; ancestors expanded so far
                // stay expanded.
                if (ToggleExpansion(s, a, 0) != 0) return 0;
                if (!(ancestor = ItemOf(s, a))) return 0;
            }
            a = ancestor->Parent;
        }
        item = ItemOf(s, n);
        if (!item || !item->Row) return 0;
    }

    const int row = static_cast<int>(item->Row) - 1;
    int top = s.TopRow;
    // A row above the page or a column of -2 becomes the first row, a row below the full rows
    // becomes the last full one, and a row between them moves nothing. With 10 full rows from top
    // 0, row 12 gives top 3, so rows 3 to 12 are shown.
    if (row < top) top = row;
    else if (column == -2) top = row;
    else if (row >= top + s.FullPageRows) top = std::clamp(row - s.FullPageRows + 1, 0, MaxTopRow(s));
    SetTopRow(s, top);

    if (column >= 0 && static_cast<uint32_t>(column) < s.ColumnCount) {
        const int left = s.ColumnX[column];
        const int right = s.ColumnX[column + 1];
        int x = s.ScrollX;
        // The order of these four tests decides the result. With ScrollX 0 and a client 300 wide,
        // a column from 250 to 350 gives x 50, just enough to show it. One from 250 to 650 does
        // not fit: the third test gives 350, and the last pulls x back to 250 so that its left
        // edge shows.
        if (left > x + s.ClientWidth) x = left;
        if (right <= x) x = left;
        if (right > x + s.ClientWidth) x = right - s.ClientWidth;
        if (left < x) x = left;
        // Half a page of room beyond the last column, not MaxScrollX's clamp.
        SetScrollX(s, std::max(std::min(x, s.ColumnX[s.ColumnCount] - s.ClientWidth / 2), 0));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Repaint requests

int PageRowOf(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || !item->Row) return -1;
    const int row = static_cast<int>(item->Row) - 1;
    // PageRows counts a cut row at the bottom, FullPageRows does not. An area of 105 pixels with
    // rows of 20 has 6 page rows and 5 full ones, and the sixth has to be repainted too.
    return (row >= s.TopRow && row < s.TopRow + s.PageRows) ? row : -1;
}

void RepaintRows(const TreeListState& s) {
    RECT rc;
    ::GetClientRect(s.Window, &rc);
    rc.top = s.HeaderHeight;
    ::InvalidateRect(s.Window, &rc, FALSE);
}

void RepaintRow(const TreeListState& s, uint32_t n) {
    const int row = PageRowOf(s, n);
    // A row off the page needs no request, since it is drawn when it scrolls into view.
    if (row < 0) return;
    const int top = RowTop(s, row);
    const RECT rc = {0, top, s.ClientWidth, top + s.ItemHeight};
    ::InvalidateRect(s.Window, &rc, FALSE);
}

void RepaintCell(const TreeListState& s, uint32_t n, uint32_t column) {
    const int row = PageRowOf(s, n);
    if (row < 0 || column >= TL_MAX_COLUMNS) return;
    const int top = RowTop(s, row);
    const ColumnSpan span = ColumnSpanOf(s, column);
    const RECT rc = {span.left, top, span.right, top + s.ItemHeight};
    ::InvalidateRect(s.Window, &rc, FALSE);
}

void RepaintColumn(const TreeListState& s, uint32_t column) {
    if (column >= TL_MAX_COLUMNS) return;
    const ColumnSpan span = ColumnSpanOf(s, column);
    const RECT rc = {span.left, 0, span.right, s.ClientHeight};
    // A column scrolled out on either side has nothing on the screen to draw again.
    if (rc.right <= 0 || rc.left >= s.ClientWidth) return;
    ::InvalidateRect(s.Window, &rc, FALSE);
}

// ---------------------------------------------------------------------------
// Message handlers

LRESULT Expand(TreeListState& s, uint32_t n, UINT action) {
    TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    const bool expanded = (item->State & TVIS_EXPANDED) != 0;
    // Both bits are read once, before any toggle. That holds because setPartial runs only on paths
    // where ToggleExpansion has not been called, so the item pointer is still current there as
    // well.
    const bool partial = (item->State & TVIS_EXPANDPARTIAL) != 0;
    // Sets or clears the partly-expanded bit, repainting the item when it changes.
    auto setPartial = [&](bool on) {
        if (on == partial) return;
        item->State ^= TVIS_EXPANDPARTIAL;
        RepaintCell(s, n, 0);
    };
    LRESULT result;
    // The low four bits hold the action and the flags lie above them: TVE_COLLAPSE with
    // TVE_COLLAPSERESET is 0x8001, which leaves 1 here.
    switch (action & 0xF) {
        case TVE_COLLAPSE:
            result = 1;
            if (expanded) result = ToggleExpansion(s, n, 0) == 0 ? 1 : 0;
            else setPartial(false);
            if (action & TVE_COLLAPSERESET) {
                if ((item = ItemOf(s, n))) item->State &= ~TVIS_EXPANDEDONCE;
                // Children go from the last one on. The item is looked up afresh on each turn, and
                // a deletion that fails ends the loop instead of trying the same child forever.
                while ((item = ItemOf(s, n)) && item->LastChild) {
                    if (!DeleteItem(s, item->LastChild, true)) break;
                }
            }
            return result;
        case TVE_EXPAND:
            if (!expanded) return ToggleExpansion(s, n, (action & TVE_EXPANDPARTIAL) ? TVIS_EXPANDPARTIAL : 0) == 0;
            // An item already expanded sends no notifications; only its partial bit follows the
            // request.
            setPartial((action & TVE_EXPANDPARTIAL) != 0);
            return 1;
        case TVE_TOGGLE:
            // Toggling a partly expanded item completes the expansion; only the next toggle
            // collapses it.
            if (expanded && partial) {
                setPartial(false);
                return 1;
            }
            return ToggleExpansion(s, n, 0) == 0 ? 1 : 0;
        default:
            return 0;
    }
}

// One flat switch over the relations: each case is a line or two, and the
// table reads best whole.
LRESULT NextItem(const TreeListState& s, uint32_t n, ULONG_PTR relation) {
    const bool root = n == kHandleRoot;
    const TreeListItem* item = ItemOf(s, n);
    switch (relation) {
        case TVGN_ROOT:
            return Handle(s.FirstRootItem);
        case TVGN_NEXT:
            return item ? Handle(item->NextSibling) : 0;
        case TVGN_PREVIOUS:
            return item ? Handle(item->PrevSibling) : 0;
        case TVGN_PARENT:
            return item ? Handle(item->Parent) : 0;
        case TVGN_CHILD:
            return root ? Handle(s.FirstRootItem) : item ? Handle(item->FirstChild) : 0;
        case TLGN_LASTCHILD:
            return root ? Handle(s.LastRootItem) : item ? Handle(item->LastChild) : 0;
        case TVGN_FIRSTVISIBLE:
            return s.TopRow >= 0 && static_cast<uint32_t>(s.TopRow) < s.RowCount ? Handle(s.RowTable[s.TopRow]) : 0;
        case TVGN_NEXTVISIBLE: {
            if (root) {
                const TreeListItem* first = ItemOf(s, s.FirstRootItem);
                // The root is followed by the first root item unless that has scrolled off above.
                // Without a row the left side is -1, which also gives 0.
                return first && static_cast<int>(first->Row) - 1 >= s.TopRow ? Handle(s.FirstRootItem) : 0;
            }
            if (!item || !item->Row) return 0;
            const int row = static_cast<int>(item->Row) - 1;
            if (row < s.TopRow || row >= s.TopRow + s.FullPageRows) return 0;
            // The 1-based Row is the index of the following entry: an item with Row 5 is followed
            // by RowTable[5]. The test against RowCount stops at the last row.
            return item->Row < s.RowCount ? Handle(s.RowTable[item->Row]) : 0;
        }
        case TVGN_PREVIOUSVISIBLE: {
            if (!item || !item->Row) return 0;
            const int row = static_cast<int>(item->Row) - 1;
            // The row just below the full rows still qualifies, because the row before it is fully
            // on the page; the top row does not, since its predecessor is off the page.
            return row > s.TopRow && row <= s.TopRow + s.FullPageRows ? Handle(s.RowTable[row - 1]) : 0;
        }
        case TVGN_DROPHILITE:
            return Handle(s.DropHiliteItem);
        case TVGN_CARET:
            return Handle(s.SelectedItem);
        case TVGN_LASTVISIBLE:
            return s.RowCount ? Handle(s.RowTable[s.RowCount - 1]) : 0;
        case TVGN_NEXTSELECTED:
        case TLGN_NEXTSELECTEDBELOW: {
            const bool below = relation == TLGN_NEXTSELECTEDBELOW && !root;
            if (!root && !item) return 0;
            // From the root, the first root item is itself a candidate. Otherwise the search
            // starts after n, either inside its subtree or on through the rest of the tree.
            uint32_t m = root ? s.FirstRootItem : below ? NextInSubtree(s, n, n) : NextInTree(s, n);
            while (m && !(ItemOf(s, m)->State & TVIS_SELECTED)) m = below ? NextInSubtree(s, m, n) : NextInTree(s, m);
            return Handle(m);
        }
        case TLGN_DROPCOLUMN:
            return Handle(s.DropHiliteColumn);
        case TLGN_SELECTEDCOLUMN:
            return Handle(s.SelectedColumn);
        case TLGN_FOCUSITEM:
            return Handle(s.CaretItem ? s.CaretItem : s.SelectedItem);
        case TLGN_FOCUSCOLUMN:
            // The choice depends on CaretItem, not on CaretColumn, because 0 is a valid caret
            // column.
            return Handle(s.CaretItem ? s.CaretColumn : s.SelectedColumn);
        case TLGN_NEXTINTREE:
            return root ? Handle(s.FirstRootItem) : item ? Handle(NextInTree(s, n)) : 0;
        default:
            return 0;
    }
}

bool ItemRect(TreeListState& s, uint32_t n, int column, bool textOnly, RECT* rc) {
    const TreeListItem* item = ItemOf(s, n);
    const int row = PageRowOf(s, n);
    if (!item || row < 0) {
        *rc = RECT{};
        return false;
    }
    *rc = RowBox(s, row);
    // Stays 0 for a negative column, so `textOnly` then starts at the text of column 0 and runs to
    // the right end of the row.
    uint32_t c = 0;
    if (column >= 0) {
        c = static_cast<uint32_t>(column);
        // A column that does not exist is treated as column 0.
        if (c >= s.ColumnCount) c = 0;
        const ColumnSpan span = ColumnSpanOf(s, c);
        rc->left = span.left;
        rc->right = span.right;
    }
    if (textOnly) {
        RECT part;
        if (TextPartRect(s, n, c, part)) rc->left = part.left;
        // Text starting beyond the right edge gives a box of width 0, never a negative one.
        rc->left = std::min(rc->left, rc->right);
    }
    return true;
}

LRESULT QueryVisibility(const TreeListState& s, uint32_t n, uint32_t column) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return -1;
    if (!item->Row) return 0;
    const int row = static_cast<int>(item->Row) - 1;
    if (row < s.TopRow || row >= s.TopRow + s.PageRows) return 1;
    bool outside = false;
    bool cut = false;
    // A column out of range skips the horizontal tests, so only the row decides the answer.
    if (column < s.ColumnCount) {
        const int left = s.ColumnX[column];
        const int right = s.ColumnX[column + 1];
        // With ScrollX 100 and a client 300 wide, a column from 50 to 100 is outside, one from 50
        // to 150 is cut and one from 100 to 400 is wholly shown.
        outside = right <= s.ScrollX || left >= s.ScrollX + s.ClientWidth;
        cut = left < s.ScrollX || right > s.ScrollX + s.ClientWidth;
    }
    if (outside) return 1;
    // The partial row is tested before the cut column, so an item with both answers 2.
    if (row == s.TopRow + s.FullPageRows) return 2;
    return cut ? 3 : 4;
}

LRESULT RowOfItem(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    // The cast comes before the subtraction, so that Row 0 becomes -1 and does not wrap around.
    return item ? static_cast<LRESULT>(item->Row) - 1 : -1;
}

LRESULT ItemAtRow(const TreeListState& s, ULONG_PTR row) {
    return row < s.RowCount ? Handle(s.RowTable[row]) : 0;
}
