// Column layout and width bookkeeping; inserting and removing columns.
#include "Columns.h"

#include "Dpi.h"
#include "Handler.h"
#include "Layout.h"
#include "Memory.h"
#include "Operations.h"

#include <algorithm>
#include <climits>

namespace {

// Sizes at 96 DPI.
constexpr int kDefaultMinWidth = 16;
constexpr int kMaxWeight = 255;
// Room for the text margins of a cell when its content is measured.
constexpr int kCellMargin = 8;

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

int InsertColumn(TreeListState& s, WPARAM position, const TLCOLINFOW& r) {
    if (!s.HeaderWindow && !CreateHeader(s)) return -1;
    if (s.ColumnCount >= TL_MAX_COLUMNS) return -1;
    const uint32_t p = position > s.ColumnCount ? s.ColumnCount : static_cast<uint32_t>(position);

    TreeListColumn column = {};
    HDITEMW hd = {};
    hd.mask = HDI_WIDTH;
    if (r.mask & TLCI_FORMAT) {
        hd.mask |= HDI_FORMAT;
        hd.fmt = r.fmt;
        column.Align = AlignOf(r.fmt);
    }
    if (r.mask & TLCI_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.iImage = r.iImage;
    }
    if (r.mask & TLCI_TEXT) {
        hd.mask |= HDI_TEXT;
        hd.pszText = r.pszText;
    }
    int minimum = Scaled(s, kDefaultMinWidth);
    if (r.mask & TLCI_MINWIDTH) {
        // A negative minimum is kept as a hint but not enforced.
        minimum = r.iOrder < 0 ? -r.iOrder : r.iOrder;
        column.HasMinWidth = r.iOrder < 0 ? 0 : 1;
    }

    int width;
    int weight = 0;
    int taken;       // the width the weighted columns give up
    if (r.mask & TLCI_WIDTH) {
        width = taken = hd.cxy = r.cx;
    } else {
        weight = std::clamp((r.mask & TLCI_WEIGHT) ? r.cx : 1, 1, kMaxWeight);
        if (s.WeightedColumnCount) {
            // Its share of the weighted width, taken from the others.
            width = taken = weight * s.WeightedWidth / (s.ColumnWeightSum + weight);
        } else {
            // All the free width.
            width = s.ClientWidth - s.FixedWidthTotal - s.WeightedWidth;
            taken = 0;
        }
        hd.cxy = std::max(width, minimum);
    }

    const auto inserted =
        static_cast<int>(::SendMessageW(s.HeaderWindow, HDM_INSERTITEMW, p, reinterpret_cast<LPARAM>(&hd)));
    if (inserted < 0) return -1;
    const auto k = static_cast<uint32_t>(inserted);
    if (s.ColumnCount > 0) {
        TreeListTable cells;
        if (!CreateCellTable(s, cells)) {
            ::SendMessageW(s.HeaderWindow, HDM_DELETEITEM, k, 0);
            return -1;
        }
        // The tree column's data never moves: a column inserted at 0 gets the
        // empty table at 1.
        const uint32_t table = std::max<uint32_t>(k, 1);
        std::copy_backward(s.ItemTables + table, s.ItemTables + TL_MAX_COLUMNS - 1, s.ItemTables + TL_MAX_COLUMNS);
        s.ItemTables[table] = cells;
    }

    column.Weight = static_cast<BYTE>(weight);
    column.Width = static_cast<SHORT>(width);
    column.DisplayWidth = static_cast<SHORT>(hd.cxy);
    column.MinWidth = static_cast<SHORT>(minimum);
    column.FixedWidth = (r.mask & TLCI_FIXEDWIDTH) && (r.fmt & TLCF_FIXEDWIDTH) ? 1 : 0;
    column.Marked = (r.mask & TLCI_MARKED) && (r.fmt & TLCF_MARKED) ? 1 : 0;
    InsertColumnRecord(s, k, column);
    s.MarkedColumnCount += column.Marked;

    if (s.WeightedColumnCount && taken != 0) {
        DistributeColumnWidth(s, -taken, static_cast<int>(k));
        if (weight) s.WeightedWidth += width;
        else s.FixedWidthTotal += width;
    } else if (weight && !s.WeightedColumnCount) {
        s.WeightedWidth = width;
    } else if (!weight) {
        s.FixedWidthTotal += width;
    }
    s.ColumnWeightSum += weight;
    if (weight) ++s.WeightedColumnCount;
    ++s.ColumnCount;

    ShiftColumnReferences(s, k, +1);
    RelayoutColumns(s, s.HeaderHeight);

    // The insert-mark row is coloured in every column.
    if (s.InsertMarkItem) {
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
    ShiftColumnReferences(s, c, -1);
    if (s.ColumnCount == 0) DestroyHeader(s);
    RelayoutColumns(s, s.HeaderHeight);
    return true;
}

}  // namespace

int UpdateColumnX(TreeListState& s) {
    int result = kNoColumnChange;
    bool changed = false;
    s.ColumnX[0] = 0;
    for (uint32_t i = 0; i < s.ColumnCount; ++i) {
        const int left = s.ColumnX[i];
        // Column 0 is one pixel narrower: its right edge pixel is the grid line.
        int e = std::max(left + s.Columns[i].DisplayWidth - (i == 0 ? 1 : 0), left);
        if (i + 1 == s.ColumnCount && e >= s.ClientWidth - 1) ++e;
        if (!changed && e != s.ColumnX[i + 1]) {
            changed = true;
            result = left;
            const int stored = s.ColumnX[i + 1] ? s.ColumnX[i + 1] : left;
            if (e > stored) {
                // A widened column shows more of the marked cells.
                if (s.SelectedItem && s.SelectedColumn == i) RepaintCell(s, s.SelectedItem, i);
                if (s.DropHiliteItem && s.DropHiliteColumn == i) RepaintCell(s, s.DropHiliteItem, i);
            }
        }
        s.ColumnX[i + 1] = e;
    }
    s.ColumnX[s.ColumnCount + 1] = s.ClientWidth + 1;
    return result;
}

void InvalidateFromColumnEdge(const TreeListState& s, int edge, int top) {
    if (edge >= kNoColumnChange) return;
    RECT rc;
    ::GetClientRect(s.Window, &rc);
    rc.left = edge - s.ScrollX;
    rc.top = top;
    ::InvalidateRect(s.Window, &rc, FALSE);
}

void RelayoutColumns(TreeListState& s, int top) {
    InvalidateFromColumnEdge(s, UpdateColumnX(s), top);
    UpdateHScroll(s);
}

void DistributeColumnWidth(TreeListState& s, int delta, int skip) {
    // The weighted columns in column order.
    const uint32_t records = skip >= 0 ? s.ColumnCount + 1 : s.ColumnCount;
    uint32_t weighted[TL_MAX_COLUMNS];
    int n = 0;
    int sum = 0;
    for (uint32_t i = 0; i < records && i < TL_MAX_COLUMNS; ++i) {
        if (static_cast<int>(i) == skip || !s.Columns[i].Weight) continue;
        weighted[n++] = i;
        sum += s.Columns[i].Weight;
    }
    if (n == 0) return;
    auto column = [&](int j) -> TreeListColumn& { return s.Columns[weighted[j]]; };
    auto grow = [&](int j, int pixels) { column(j).Width = static_cast<SHORT>(column(j).Width + pixels); };
    auto showWidth = [&](int j) {
        TreeListColumn& c = column(j);
        c.DisplayWidth = std::max(c.Width, c.MinWidth);
        SetHeaderItemWidth(s, weighted[j], c.DisplayWidth);
    };

    if (n == 1) {
        grow(0, delta);
        s.WeightedWidth = column(0).Width;
        showWidth(0);
        return;
    }

    // Each column gets delta * weight / sum; the remainders are handed out
    // from a starting point that moves with the client width, so that they
    // land on different columns as the window is resized.
    const int base = delta > 0 ? s.ClientWidth : s.ClientWidth - delta;
    const int start = static_cast<int>(static_cast<unsigned>(base) % static_cast<unsigned>(sum));
    int j = 0;
    int reached = column(0).Weight;
    while (reached <= start) reached += column(++j).Weight;
    int part = reached - start;     // 1 .. weight of column j

    const int q = delta / sum;
    const int r = delta % sum;
    int t = r * part;
    grow(j, q * part + t / sum);
    int carry = t % sum;
    int rest = r - t / sum;
    int left = n;
    if (part >= column(j).Weight) {
        --left;
        part = 0;
    }
    // Column j, when it had only part of its share, is visited once more at
    // the end and takes what is left.
    while (left > 0) {
        j = (j + 1) % n;
        const int w = column(j).Weight;
        if (--left > 0) {
            t = carry + r * w;
            grow(j, q * w + t / sum);
            carry = t % sum;
            rest -= t / sum;
        } else {
            grow(j, (w - part) * q + rest);
        }
    }

    s.WeightedWidth = 0;
    for (int i = 0; i < n; ++i) {
        showWidth(i);
        s.WeightedWidth += column(i).Width;
    }
    s.FixedWidthTotal = 0;
    for (uint32_t i = 0; i < records && i < TL_MAX_COLUMNS; ++i) {
        if (static_cast<int>(i) != skip && !s.Columns[i].Weight) s.FixedWidthTotal += s.Columns[i].Width;
    }
    if (delta > 0) ::InvalidateRect(s.HeaderWindow, nullptr, FALSE);
}

int MeasureColumnContent(TreeListState& s, uint32_t c) {
    if (c >= s.ColumnCount) return 0;
    int widest = 0;
    for (uint32_t row = 0; row < s.RowCount; ++row) {
        const uint32_t n = s.RowTable[row];
        int width;
        if (c >= 1) {
            CellLayout layout;
            if (!LayoutCell(s, n, c, layout)) continue;
            width = Scaled(s, kCellMargin) + layout.textWidth + (layout.hasIcon ? layout.iconWidth : 0);
        } else {
            ItemLayout layout;
            if (!LayoutItem(s, n, layout)) continue;
            width = TextPartLeft(layout.textLeft) - layout.indentLeft + layout.textWidth + Scaled(s, kCellMargin);
        }
        widest = std::max(widest, width);
    }
    return widest;
}

void ResizeWeightedColumns(TreeListState& s, int oldWidth) {
    if (!s.WeightedColumnCount) return;
    DistributeColumnWidth(s, s.ClientWidth - oldWidth);
    InvalidateFromColumnEdge(s, UpdateColumnX(s), s.HeaderHeight);
}

void RescaleColumns(TreeListState& s, UINT oldDpi) {
    const auto proportional = [&](int pixels) {
        return ::MulDiv(pixels, static_cast<int>(s.Dpi), static_cast<int>(oldDpi));
    };
    // Each fixed column ends where the old running total ends in proportion,
    // so the rounding of one column never adds up over the row.
    int oldTotal = 0;
    int newTotal = 0;
    for (uint32_t c = 0; c < s.ColumnCount; ++c) {
        TreeListColumn& column = s.Columns[c];
        column.MinWidth = static_cast<SHORT>(std::min(proportional(column.MinWidth), SHRT_MAX));
        if (column.Weight) {
            column.DisplayWidth = std::max(column.Width, column.MinWidth);
            SetHeaderItemWidth(s, c, column.DisplayWidth);
            continue;
        }
        oldTotal += column.Width;
        const int end = proportional(oldTotal);
        GiveColumnWidth(s, c, std::clamp(end - newTotal, 0, static_cast<int>(SHRT_MAX)));
        newTotal = end;
    }
    RelayoutColumns(s, 0);
}

LRESULT GiveColumnWidth(TreeListState& s, uint32_t c, int width) {
    TreeListColumn& column = s.Columns[c];
    int& total = column.Weight ? s.WeightedWidth : s.FixedWidthTotal;
    total += width - column.Width;
    column.Width = column.DisplayWidth = static_cast<SHORT>(width);
    return SetHeaderItemWidth(s, c, width);
}

TREELIST_HANDLER(OnAddColumn) {
    if (!lParam) return -1;
    return InsertColumn(s, wParam, *reinterpret_cast<const TLCOLINFOW*>(lParam));
}

TREELIST_HANDLER(OnRemoveColumn) {
    if (wParam >= s.ColumnCount) return 0;
    return RemoveColumn(s, static_cast<uint32_t>(wParam)) ? 1 : 0;
}

TREELIST_HANDLER(OnGetColumnCount) {
    return s.ColumnCount;
}

TREELIST_HANDLER(OnGetHeaderWindow) {
    return reinterpret_cast<LRESULT>(s.HeaderWindow);
}
