/*
 * Recomputes from the item links what the rest of a tree-list's state should be and compares it
 * with what is stored. Four passes run in a fixed order: links and counts, then rows, then the
 * item and column numbers kept elsewhere in the state, then texts and caller areas. Each pass
 * leans on the ones before it, since the row pass follows the sibling chains and the storage pass
 * indexes the cell tables. A pass returns an empty string on success or the text of its first
 * failure, which ends the whole check. Nothing is repaired or changed.
 */
#include "Invariants.h"

#include "Rows.h"
#include "Scrolling.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Item number 0 means no item, so it leaves out the item suffix.
std::wstring Fail(const wchar_t* what, uint32_t n = 0) {
    return std::wstring(what) + (n ? L" (item " + std::to_wstring(n) + L")" : L"");
}

bool NamesLiveOrNone(const TreeListState& s, uint32_t n) { return n == 0 || ItemOf(s, n) != nullptr; }

// Whether item n should have a row: neither it nor an ancestor is hidden,
// and every ancestor is expanded.
bool ShouldHaveRow(const TreeListState& s, uint32_t n) {
    // The item is used without a null test, so n must be live.
    const TreeListItem* item = ItemOf(s, n);
    if (item->State & kStateHidden) return false;
    for (item = ItemOf(s, item->Parent); item; item = ItemOf(s, item->Parent)) {
        if (!(item->State & TVIS_EXPANDED) || (item->State & kStateHidden)) return false;
    }
    return true;
}

// The rows the tree should have, in tree order.
std::vector<uint32_t> ExpectedRows(const TreeListState& s) {
    std::vector<uint32_t> rows;
    // The walk enters collapsed and hidden subtrees too and leaves the choice to ShouldHaveRow. It
    // ends because CheckLinks has already ruled out a loop.
    for (uint32_t n = s.FirstRootItem; n; n = NextInTree(s, n)) {
        if (ShouldHaveRow(s, n)) rows.push_back(n);
    }
    return rows;
}

// The first loop tests every live item against its neighbours; the totals and the tree walk after
// it catch what such local tests cannot see.
std::wstring CheckLinks(const TreeListState& s) {
    uint32_t live = 0;
    uint32_t selected = 0;
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
        const TreeListItem* item = ItemOf(s, n);
        if (!item) continue;
        ++live;
        if (item->State & TVIS_SELECTED) ++selected;
        const TreeListItem* parent = ItemOf(s, item->Parent);
        if (item->Parent && !parent) return Fail(L"parent is not live", n);
        // Top-level items have level 0, their children level 1.
        if (item->Level != (parent ? parent->Level + 1 : 0)) return Fail(L"level is not the parent's level + 1", n);
        const uint32_t first = parent ? parent->FirstChild : s.FirstRootItem;
        const uint32_t last = parent ? parent->LastChild : s.LastRootItem;
        const TreeListItem* prev = ItemOf(s, item->PrevSibling);
        const TreeListItem* next = ItemOf(s, item->NextSibling);
        // An item without a previous sibling must be its parent's first child. Otherwise the
        // sibling must be live, point back and share the parent: if 7 follows 5, then 5's
        // NextSibling must be 7. The next-sibling test mirrors this against the last child.
        if (item->PrevSibling ? (!prev || prev->NextSibling != n || prev->Parent != item->Parent) : first != n) {
            return Fail(L"previous-sibling link is not mutual", n);
        }
        if (item->NextSibling ? (!next || next->PrevSibling != n || next->Parent != item->Parent) : last != n) {
            return Fail(L"next-sibling link is not mutual", n);
        }
        if (item->TextLength && !item->Text) return Fail(L"text length without text", n);
        if (item->Text && item->Text[item->TextLength] != 0) return Fail(L"text not terminated at its length", n);
    }
    if (live != s.ItemCount) return Fail(L"ItemCount differs from the live items");
    if (selected != s.SelectedCount) return Fail(L"SelectedCount differs from the selected items");
    if (s.LastItemNumber > s.ItemCapacity) return Fail(L"LastItemNumber beyond ItemCapacity");
    // Every live item is reached exactly once through the sibling chains.
    uint32_t reached = 0;
    for (uint32_t n = s.FirstRootItem; n; n = NextInTree(s, n)) {
        // More steps than live items means some item came up twice; without this stop a loop would
        // keep the walk going forever.
        if (++reached > live) return Fail(L"the sibling chains loop");
    }
    // Two siblings that name each other as both previous and next pass the mutual-link tests, yet
    // no walk from the top reaches them.
    if (reached != live) return Fail(L"not every item is reached from the top-level items");
    return {};
}

// The table is compared with the expected rows first, so the later loops can use it to judge the
// Row stored in each item.
std::wstring CheckRows(const TreeListState& s) {
    const std::vector<uint32_t> rows = ExpectedRows(s);
    if (rows.size() != s.RowCount) return Fail(L"RowCount differs from the items that are shown");
    for (uint32_t r = 0; r < s.RowCount; ++r) {
        if (s.RowTable[r] != rows[r]) return Fail(L"row table out of display order", rows[r]);
    }
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
        const TreeListItem* item = ItemOf(s, n);
        if (!item) continue;
        // Row counts from 1 and RowTable from 0: the item in RowTable[4] has Row 5, and Row 0
        // means no row. A hidden item with a stale Row fails here, because the table holds another
        // item at that place.
        if (item->Row && (item->Row > s.RowCount || s.RowTable[item->Row - 1] != n)) {
            return Fail(L"Row does not point at the item's row", n);
        }
    }
    for (uint32_t n : rows) {
        if (!ItemOf(s, n)->Row) return Fail(L"a shown item has no Row", n);
    }
    // A TopRow above MaxTopRow is tolerated while it still names a row. With 10 rows and a maximum
    // of 6, a TopRow of 8 passes and 10 fails. The negative test comes first, so the cast to
    // unsigned is sound.
    if (s.TopRow < 0 || (s.TopRow > MaxTopRow(s) && static_cast<uint32_t>(s.TopRow) >= s.RowCount)) {
        return Fail(L"TopRow out of range");
    }
    return {};
}

std::wstring CheckReferences(const TreeListState& s) {
    if (!NamesLiveOrNone(s, s.SelectedItem)) return Fail(L"SelectedItem is not live", s.SelectedItem);
    if (!NamesLiveOrNone(s, s.CaretItem)) return Fail(L"CaretItem is not live", s.CaretItem);
    if (!NamesLiveOrNone(s, s.AnchorItem)) return Fail(L"AnchorItem is not live", s.AnchorItem);
    if (!NamesLiveOrNone(s, s.DropHiliteItem)) return Fail(L"DropHiliteItem is not live", s.DropHiliteItem);
    if (!NamesLiveOrNone(s, s.InsertMarkItem)) return Fail(L"InsertMarkItem is not live", s.InsertMarkItem);
    if (!NamesLiveOrNone(s, s.CheckedItem)) return Fail(L"CheckedItem is not live", s.CheckedItem);
    if (!NamesLiveOrNone(s, s.Mouse.DragItem)) return Fail(L"DragItem is not live", s.Mouse.DragItem);
    // The editor and the tip show only live cells; the editor is the control's own child.
    if (!NamesLiveOrNone(s, s.Edit.Item)) return Fail(L"the edited item is not live", s.Edit.Item);
    // Column 0 counts as existing even when there are no columns, hence the minimum of 1.
    if (s.Edit.Item && s.Edit.Column >= std::max<uint32_t>(s.ColumnCount, 1)) {
        return Fail(L"the edited column does not exist");
    }
    if (s.Edit.Item && !s.Edit.Window) return Fail(L"an edit runs without an editor");
    // This holds for an editor window that is kept while no edit runs, too.
    if (s.Edit.Window && ::GetParent(s.Edit.Window) != s.Window) return Fail(L"the editor is not the control's child");
    if (!NamesLiveOrNone(s, s.ToolTip.Item)) return Fail(L"the tip's item is not live", s.ToolTip.Item);
    if (s.ToolTip.Item && s.ToolTip.Column && s.ToolTip.Column >= s.ColumnCount) {
        return Fail(L"the tip's column does not exist");
    }
    if (s.SelectedColumn && s.SelectedColumn >= s.ColumnCount) return Fail(L"SelectedColumn beyond the columns");
    // Column 0 has no cells to check, as its content lives in the item records. The loop goes on
    // to the column limit so that tables left behind past ColumnCount are found.
    for (uint32_t c = 1; c < TL_MAX_COLUMNS; ++c) {
        const TreeListChunkedTable<TreeListCellSlot>& cells = s.ItemTables[c].Cells;
        if (c < s.ColumnCount) {
            if (!cells) return Fail(L"a column has no cell table");
            for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
                if (!cells[n].IsEmpty() && !ItemOf(s, n)) return Fail(L"a cell of an item that is not live", n);
            }
        } else if (cells) {
            return Fail(L"a cell table beyond the columns");
        }
    }
    return {};
}

// Texts of cells, shared texts and caller data areas.
std::wstring CheckStorage(const TreeListState& s) {
    // Every shared text is counted once per compact cell that shows it.
    std::unordered_map<const TreeListSharedText*, uint64_t> shown;
    // CheckReferences has already made sure that each of these columns has a cell table to index.
    for (uint32_t c = 1; c < s.ColumnCount; ++c) {
        for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
            const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
            if (const TreeListSharedText* shared = slot.Shared()) {
                if (shared->Text[shared->Length] != 0) return Fail(L"a shared text not terminated at its length", n);
                ++shown[shared];
            } else if (const TreeListSubItem* cell = slot.Record()) {
                if (cell->TextLength && !cell->Text) return Fail(L"cell text length without text", n);
                if (cell->Text && cell->Text[cell->TextLength] != 0) {
                    return Fail(L"cell text not terminated at its length", n);
                }
            }
        }
    }
    for (const auto& [shared, count] : shown) {
        // A text shown by three cells must have Refs 3. The cache is not counted, so an entry
        // there does not keep a text alive.
        if (shared->Refs != count) return Fail(L"a shared text's reference count differs from the cells showing it");
    }
    if (s.TextCache.Slots) {
        for (size_t k = 0; k < size_t{kTextCacheBuckets} * kTextCacheWays; ++k) {
            const TreeListSharedText* cached = s.TextCache.Slots[k];
            // The cached pointer is looked up by its address and not followed, so one to a freed
            // text is reported without being read.
            if (cached && !shown.count(cached)) return Fail(L"the text cache holds a text no cell shows");
        }
    }
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
        // An area needs both a live item and a nonzero ItemDataSize, which SetExtraSize changes
        // only while there are no items.
        if (s.CallerAreas[n] && (!ItemOf(s, n) || !s.ItemDataSize)) {
            return Fail(L"a caller data area of an item that is not live", n);
        }
    }
    return {};
}

}  // namespace

std::wstring CheckTreeListInvariants(HWND treeList) {
    const TreeListState* s = StateOf(treeList);
    if (!s) return L"no tree-list state";
    // The state is read without taking the lock. A held lock or a set Busy means an operation is
    // still under way, such as a sorted insertion calling the parent, and links or counts may be
    // half updated.
    if (s->Lock.Held) return L"the lock is held";
    if (s->Busy) return L"Busy is set";
    std::wstring failure = CheckLinks(*s);
    if (failure.empty()) failure = CheckRows(*s);
    if (failure.empty()) failure = CheckReferences(*s);
    if (failure.empty()) failure = CheckStorage(*s);
    return failure;
}
