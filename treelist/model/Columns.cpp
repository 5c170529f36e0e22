// Column layout and width bookkeeping.
#include "Columns.h"

#include "Dpi.h"
#include "Layout.h"
#include "Memory.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Requests.h"

#include <algorithm>
#include <climits>

namespace {

// Room for the text margins of a cell when its content is measured.
constexpr int kCellMargin = 8;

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
        RecordRequest(s, TreeListRequestKind::HeaderItemWidth, weighted[j]);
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
    MeasuringRun run(s);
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
            RecordRequest(s, TreeListRequestKind::HeaderItemWidth, c);
            continue;
        }
        oldTotal += column.Width;
        const int end = proportional(oldTotal);
        GiveColumnWidth(s, c, std::clamp(end - newTotal, 0, static_cast<int>(SHRT_MAX)));
        newTotal = end;
    }
    RelayoutColumns(s, 0);
}

void GiveColumnWidth(TreeListState& s, uint32_t c, int width) {
    TreeListColumn& column = s.Columns[c];
    int& total = column.Weight ? s.WeightedWidth : s.FixedWidthTotal;
    total += width - column.Width;
    column.Width = column.DisplayWidth = static_cast<SHORT>(width);
    RecordRequest(s, TreeListRequestKind::HeaderItemWidth, c);
}


