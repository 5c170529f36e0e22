// Inserting and removing columns: the header item is made or deleted first
// (its index is the column's), then the records and cell tables follow.
#include "ChildWindows.h"
#include "Columns.h"
#include "Dpi.h"
#include "ColumnEdits.h"
#include "Header.h"
#include "Tables.h"
#include "Selection.h"

#include <algorithm>

namespace {

// Sizes at 96 DPI.
constexpr int kDefaultMinWidth = 16;
constexpr int kMaxWeight = 255;

// The alignment byte (a DrawText flag) of a header format.
BYTE AlignOf(int fmt) {
    switch (fmt & HDF_JUSTIFYMASK) {
        case HDF_RIGHT: return DT_RIGHT;
        case HDF_CENTER: return DT_CENTER;
        default: return DT_LEFT;
    }
}

// Each column reference at or beyond `from` moves by `step`; references to
// column 0 stay with column 0 when a column is inserted.
void ShiftColumnReferences(TreeListState& s, uint32_t from, int step) {
    for (uint32_t* ref : {&s.SelectedColumn, &s.DropHiliteColumn, &s.CaretColumn, &s.Edit.Column}) {
        if (step > 0 ? (*ref != 0 && *ref >= from) : *ref > from) *ref += step;
    }
    // A tip over a column that moves or goes is hidden (it would sit over
    // another column's text).
    if (s.ToolTip.Item && s.ToolTip.Column >= from) HideToolTip(s, false);
}

// Inserts the new column's record at position k (records k .. 30 move up).
void InsertColumnRecord(TreeListState& s, uint32_t k, const TreeListColumn& column) {
    std::copy_backward(s.Columns + k, s.Columns + TL_MAX_COLUMNS - 1, s.Columns + TL_MAX_COLUMNS);
    s.Columns[k] = column;
}

// Column c was deleted from the header; its record and its cell table go.
void RemoveColumnRecord(TreeListState& s, uint32_t c) {
    if (s.ColumnCount > 0) {
        // The tree column's data lives in the item records: deleting column 0
        // drops the table of column 1 instead.
        const uint32_t table = std::max<uint32_t>(c, 1);
        FreeColumnTable(s, table);
        std::copy(s.ItemTables + table + 1, s.ItemTables + TL_MAX_COLUMNS, s.ItemTables + table);
        s.ItemTables[TL_MAX_COLUMNS - 1] = {};
    }
    std::copy(s.Columns + c + 1, s.Columns + TL_MAX_COLUMNS, s.Columns + c);
    s.Columns[s.ColumnCount] = {};
}

// The header item and the record of a new column as the caller describes
// it, before its width is known.
void DescribeColumn(const TreeListState& s, const TLCOLINFOW& r, HDITEMW& hd, TreeListColumn& column, int& minimum) {
    hd.mask = HDI_WIDTH;
    if (r.mask & TLCI_FORMAT) {
        hd.mask |= HDI_FORMAT;
        hd.fmt = r.fmt & ~(TLCF_BAR | TLCF_CALLBACKTEXT);
        column.Align = AlignOf(r.fmt);
        column.Bar = (r.fmt & TLCF_BAR) ? 1 : 0;
        column.CallbackText = (r.fmt & TLCF_CALLBACKTEXT) ? 1 : 0;
    }
    if (r.mask & TLCI_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.iImage = r.iImage;
    }
    if (r.mask & TLCI_TEXT) {
        hd.mask |= HDI_TEXT;
        hd.pszText = r.pszText;
    }
    minimum = Scaled(s, kDefaultMinWidth);
    if (r.mask & TLCI_MINWIDTH) {
        // A negative minimum is kept as a hint but not enforced.
        minimum = r.iOrder < 0 ? -r.iOrder : r.iOrder;
        column.HasMinWidth = r.iOrder < 0 ? 0 : 1;
    }
    column.FixedWidth = (r.mask & TLCI_FIXEDWIDTH) && (r.fmt & TLCF_FIXEDWIDTH) ? 1 : 0;
    column.Marked = (r.mask & TLCI_MARKED) && (r.fmt & TLCF_MARKED) ? 1 : 0;
}

// The width of a new column: a fixed width as given; a weighted column
// its share of the weighted width, taken from the others, or all the free
// width when it is the first. `taken` is what the weighted columns give up.
struct NewColumnWidth {
    int width;
    int weight;       // 0 for a fixed width
    int taken;
};
NewColumnWidth WidthOfNewColumn(const TreeListState& s, const TLCOLINFOW& r) {
    if (r.mask & TLCI_WIDTH) return {r.cx, 0, r.cx};
    const int weight = std::clamp((r.mask & TLCI_WEIGHT) ? r.cx : 1, 1, kMaxWeight);
    if (s.WeightedColumnCount) {
        const int share = weight * s.WeightedWidth / (s.ColumnWeightSum + weight);
        return {share, weight, share};
    }
    return {s.ClientWidth - s.FixedWidthTotal - s.WeightedWidth, weight, 0};
}

// An empty cell table for a column inserted at k (the tree column's data
// never moves: a column inserted at 0 gets the empty table at 1). False
// when out of memory.
bool InsertCellTable(TreeListState& s, uint32_t k) {
    if (s.ColumnCount == 0) return true;
    TreeListTable cells;
    if (!CreateCellTable(s, cells)) return false;
    const uint32_t table = std::max<uint32_t>(k, 1);
    std::copy_backward(s.ItemTables + table, s.ItemTables + TL_MAX_COLUMNS - 1, s.ItemTables + TL_MAX_COLUMNS);
    s.ItemTables[table] = cells;
    return true;
}

// The width totals once column k of `size` is in.
void CountNewColumnWidth(TreeListState& s, uint32_t k, const NewColumnWidth& size) {
    if (s.WeightedColumnCount && size.taken != 0) {
        DistributeColumnWidth(s, -size.taken, static_cast<int>(k));
        if (size.weight) s.WeightedWidth += size.width;
        else s.FixedWidthTotal += size.width;
    } else if (size.weight && !s.WeightedColumnCount) {
        s.WeightedWidth = size.width;
    } else if (!size.weight) {
        s.FixedWidthTotal += size.width;
    }
    s.ColumnWeightSum += size.weight;
    if (size.weight) ++s.WeightedColumnCount;
}

// The insert-mark row is coloured in every column, the new one k too.
void ColourInsertMark(TreeListState& s, uint32_t k) {
    if (!s.InsertMarkItem) return;
    if (k == 0) {
        if (TreeListItem* item = ItemOf(s, s.InsertMarkItem)) {
            item->Flags |= kFlagOwnBkColor;
            item->BkColor = s.Colors[TLCS_INSERT_ROW];
        }
    } else if (TreeListSubItem* cell = EnsureCell(s, s.InsertMarkItem, k)) {
        cell->Flags |= kFlagOwnBkColor;
        cell->BkColor = s.Colors[TLCS_INSERT_ROW];
    }
}

}  // namespace

int InsertColumn(TreeListState& s, ULONG_PTR position, const TLCOLINFOW& r) {
    CarryOutRequests(s);   // requests name columns by their numbers before the insertion
    if (!s.HeaderWindow && !CreateHeader(s)) return -1;
    if (s.ColumnCount >= TL_MAX_COLUMNS) return -1;
    const uint32_t p = position > s.ColumnCount ? s.ColumnCount : static_cast<uint32_t>(position);

    TreeListColumn column = {};
    HDITEMW hd = {};
    int minimum = 0;
    DescribeColumn(s, r, hd, column, minimum);
    const NewColumnWidth size = WidthOfNewColumn(s, r);
    hd.cxy = size.weight ? std::max(size.width, minimum) : size.width;
    const auto inserted =
        static_cast<int>(::SendMessageW(s.HeaderWindow, HDM_INSERTITEMW, p, reinterpret_cast<LPARAM>(&hd)));
    if (inserted < 0) return -1;
    const auto k = static_cast<uint32_t>(inserted);
    if (!InsertCellTable(s, k)) {
        ::SendMessageW(s.HeaderWindow, HDM_DELETEITEM, k, 0);
        return -1;
    }

    column.Weight = static_cast<BYTE>(size.weight);
    column.Width = static_cast<SHORT>(size.width);
    column.DisplayWidth = static_cast<SHORT>(hd.cxy);
    column.MinWidth = static_cast<SHORT>(minimum);
    InsertColumnRecord(s, k, column);
    s.MarkedColumnCount += column.Marked;
    CountNewColumnWidth(s, k, size);
    ++s.ColumnCount;
    // The header items of the weighted columns take their new widths now, while
    // the column numbers of the requests still hold.
    CarryOutRequests(s);

    ShiftColumnReferences(s, k, +1);
    RelayoutColumns(s, s.HeaderHeight);
    ColourInsertMark(s, k);
    return static_cast<int>(k);
}

bool RemoveColumn(TreeListState& s, uint32_t c) {
    if (c >= s.ColumnCount) return false;
    if (s.Edit.Item && s.Edit.Column >= c) {
        // An edit of this column or of a later one (whose number is about to
        // change) is cancelled as by Escape; the editor needs the lock itself.
        {
            LockRelease unlocked(s);
            ::SendMessageW(s.Window, TVM_ENDEDITLABELNOW, TRUE, 0);
        }
        if (c >= s.ColumnCount) return false;
    }
    if (c != 0) {
        if (c == s.SelectedColumn) SelectCell(s, s.SelectedItem, 0, 0);
        // The parent may have changed the columns from its notifications.
        if (c >= s.ColumnCount) return false;
        // A parent that refused the move still loses the column: the
        // selection stays on its item, in column 0.
        if (c == s.SelectedColumn) s.SelectedColumn = 0;
        if (c == s.CaretColumn) s.CaretItem = s.CaretColumn = 0;
    }
    if (c == s.DropHiliteColumn) s.DropHiliteItem = s.DropHiliteColumn = 0;
    // The parent may have started another edit of such a column from the
    // notifications above; it goes without a word.
    if (s.Edit.Item && s.Edit.Column >= c) AbandonEdit(s);

    int weightSum = 0;
    int fixedTotal = 0;
    for (uint32_t i = 0; i < s.ColumnCount; ++i) {
        if (i == c) continue;
        weightSum += s.Columns[i].Weight;
        if (!s.Columns[i].Weight) fixedTotal += s.Columns[i].Width;
    }
    const TreeListColumn removed = s.Columns[c];

    CarryOutRequests(s);   // requests name columns by their numbers before the removal
    ::SendMessageW(s.HeaderWindow, HDM_DELETEITEM, c, 0);
    --s.ColumnCount;
    RemoveColumnRecord(s, c);
    if (removed.Weight) --s.WeightedColumnCount;
    if (removed.Marked) --s.MarkedColumnCount;
    s.FixedWidthTotal = fixedTotal;
    s.ColumnWeightSum = weightSum;

    if (s.WeightedColumnCount && removed.Width != 0) {
        DistributeColumnWidth(s, removed.Width);
    } else if (removed.Weight && !s.WeightedColumnCount) {
        s.WeightedWidth = 0;
    }
    CarryOutRequests(s);
    ShiftColumnReferences(s, c, -1);
    if (s.ColumnCount == 0) DestroyHeader(s);
    RelayoutColumns(s, s.HeaderHeight);
    return true;
}




