// WM_PAINT and WM_PRINTCLIENT: the paint pass over the rows on the page and
// the columns in the area to paint, the row colours, the empty area below
// the rows, and the upkeep of TreeWidth.
#include "Scrolling.h"
#include "Layout.h"
#include "PaintPass.h"
#include "SharedVisuals.h"

#include <algorithm>

namespace {

// The colour of row r, by its parity counted from the top of the whole
// list and by the mark of the column it is drawn in.
COLORREF RowColor(const PaintRun& run, uint32_t r, bool marked) {
    if (r & 1) return marked ? run.oddMarked : run.odd;
    return marked ? run.evenMarked : run.even;
}

void ChooseRowColors(PaintRun& run) {
    const TreeListState& s = run.s;
    run.bg = s.Colors[TLCS_BACKGROUND];
    if (HasExStyle(s, TLX_ALTROWS)) {
        run.odd = s.Colors[TLCS_ROW_ODD];
        run.even = s.Colors[TLCS_ROW_EVEN];
        run.oddMarked = s.Colors[TLCS_SHADED_ODD];
        run.evenMarked = s.Colors[TLCS_SHADED_EVEN];
    } else {
        run.odd = run.even = s.Colors[TLCS_BACKGROUND];
        run.oddMarked = run.evenMarked = s.Colors[TLCS_SHADED];
    }
    if (!s.Enabled && HasExStyle(s, TLX_GREYDISABLED)) {
        run.bg = s.Colors[TLCS_DISABLED];
        run.even = run.evenMarked;
        run.odd = run.oddMarked;
    }
}

// One clip region per column and one for the area right of the last
// column (or one for the whole client area without columns), each cut to
// the area to paint. Regions are in device pixels, so they follow the
// context's origin.
void MakeColumnRegions(PaintRun& run, const RECT& client, HRGN paintRegion, POINT origin) {
    const TreeListState& s = run.s;
    const uint32_t columns = std::min<uint32_t>(s.ColumnCount, TL_MAX_COLUMNS);
    run.regionCount = columns == 0 ? 1 : columns + 1;
    for (uint32_t i = 0; i < run.regionCount; ++i) {
        RECT r = client;
        if (columns != 0) {
            r.left = s.ColumnX[i] + run.x0;
            if (i < columns) r.right = s.ColumnX[i + 1] + run.x0;
        }
        HRGN region = ::CreateRectRgn(r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y);
        run.regions[i] = region;
        run.regionResults[i] = region ? ::CombineRgn(region, region, paintRegion, RGN_AND) : NULLREGION;
    }
}

// The cells of columns 1 and up of one row and the area right of the last
// column.
void PaintCells(PaintRun& run, uint32_t r, uint32_t n, int y, bool pickedRow, bool marked, COLORREF rowColor,
                DWORD rowMask) {
    TreeListState& s = run.s;
    HDC dc = run.dc;
    const bool grid = HasExStyle(s, TLX_GRID);
    for (uint32_t c = 1; c < run.regionCount; ++c) {
        const bool isColumn = c < s.ColumnCount;
        const bool m = isColumn && s.Columns[c].Marked;
        if (m != marked && !pickedRow) {
            marked = m;
            rowColor = RowColor(run, r, marked);
        }
        if (run.regionResults[c] == NULLREGION) continue;
        ::SelectClipRgn(dc, run.regions[c]);
        const RECT box = CellFillBox(s, c, y);
        if (grid) {
            FillSolid(dc, RECT{box.left - 1, y, box.left, y + s.ItemHeight}, s.Colors[TLCS_GRID]);
            FillSolid(dc, RECT{box.left, box.bottom, box.right, box.bottom + 1}, s.Colors[TLCS_GRID]);
        }
        if (box.left > s.ClientWidth) return;
        if (!isColumn || !ViewCell(s, n, c)) {
            FillSolid(dc, box, rowColor);
            continue;
        }
        if (!DrawSubItemCell(s, dc, n, c, CellBox{box.left, box.right, y, box.bottom, run.innerHeight}, rowColor,
                             rowMask)) {
            return;
        }
    }
}

// Below the last row: the background, with the strips of marked columns
// shaded (a marked strip ends one pixel further right).
void PaintEmptyArea(const PaintRun& run, const RECT& client, int y) {
    const TreeListState& s = run.s;
    HDC dc = run.dc;
    if (s.MarkedColumnCount > 0 && (s.Enabled || !HasExStyle(s, TLX_GREYDISABLED))) {
        int x = run.x0;
        for (uint32_t i = 0; i < s.ColumnCount; ++i) {
            const int right = s.ColumnX[i + 1] + s.Columns[i].Marked + run.x0;
            FillSolid(dc, RECT{x, y, right, client.bottom}, s.Columns[i].Marked ? s.Colors[TLCS_SHADED] : run.bg);
            x = right;
        }
        FillSolid(dc, RECT{x, y, s.ClientWidth, client.bottom}, run.bg);
    } else {
        FillSolid(dc, RECT{client.left, y, client.right, client.bottom}, run.bg);
    }
}

}  // namespace

void PaintTreeList(TreeListState& s, HDC dc, const RECT* area) {
    if (!s.Lock.TryAcquire()) return;
    RECT client;
    ::GetClientRect(s.Window, &client);
    const RECT paintRect = area ? *area : client;
    POINT origin = {0, 0};
    ::LPtoDP(dc, &origin, 1);
    HRGN paintRegion = ::CreateRectRgn(paintRect.left + origin.x, paintRect.top + origin.y,
                                       paintRect.right + origin.x, paintRect.bottom + origin.y);
    const int saved = ::SaveDC(dc);

    PaintRun run{s, dc};
    run.x0 = -s.ScrollX;
    run.innerHeight = HasExStyle(s, TLX_GRID) ? s.ItemHeight - 1 : s.ItemHeight;
    MakeColumnRegions(run, client, paintRegion, origin);
    run.treeRight = run.regionResults[0] == NULLREGION ? s.TreeWidth : s.ColumnX[1] - 1;
    ChooseRowColors(run);

    ::SelectObject(dc, s.Font);
    ::SelectObject(dc, TreeListDottedPen());
    ::SetBkColor(dc, run.bg);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT);
    ::SetTextColor(dc, s.Colors[TLCS_TEXT]);

    // Only the rows on the page. The parent may change the rows while it
    // answers a display-information request, so the bounds are read anew
    // for every row.
    const long long pageEnd = static_cast<long long>(s.TopRow) + std::max(s.PageRows, 0);
    int y = client.top + s.HeaderHeight;
    for (long long r = std::max(s.TopRow, 0); r < pageEnd && r < s.RowCount; ++r) {
        const uint32_t row = static_cast<uint32_t>(r);
        const uint32_t n = s.RowTable[row];
        const TreeListItem* item = ItemOf(s, n);
        if (!item) break;
        const bool pickedRow = (item->State & TVIS_SELECTED) && HasExStyle(s, TLX_ROWMARK);
        COLORREF rowColor;
        DWORD rowMask = 0xFFFFFFFF;
        bool marked = false;
        if (pickedRow) {
            // The tint of a selected row wins over marks and own background colours.
            const bool even = HasExStyle(s, TLX_ALTROWS) && (row & 1) == 0;
            rowColor = s.Colors[even ? TLCS_PICKED_EVEN : TLCS_PICKED_ODD];
            rowMask &= ~kDsOwnBkColor;
        } else {
            marked = s.ColumnCount > 0 && s.Columns[0].Marked;
            rowColor = RowColor(run, row, marked);
        }
        if (run.regionResults[0] != NULLREGION && !PaintTreeColumn(run, n, y, rowColor, rowMask)) break;
        PaintCells(run, row, n, y, pickedRow, marked, rowColor, rowMask);
        y += s.ItemHeight;
    }

    if (y < client.bottom) {
        ::SelectClipRgn(dc, paintRegion);
        PaintEmptyArea(run, client, y);
    }

    if (run.treeRight != s.TreeWidth) {
        s.TreeWidth = run.treeRight;
        if (s.ColumnCount == 0 && run.treeRight != s.HScrollMaxCache) UpdateHScroll(s);
    }
    s.Lock.Release();

    ::RestoreDC(dc, saved);
    for (uint32_t i = 0; i < run.regionCount; ++i) {
        if (run.regions[i]) ::DeleteObject(run.regions[i]);
    }
    if (paintRegion) ::DeleteObject(paintRegion);
}

// WM_PAINT (wParam: a context to paint the whole client area into, or 0)
// and WM_PRINTCLIENT (wParam: the context).
void PaintWindow(TreeListState& s) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(s.Window, &ps);
    if (!dc) return;
    if (s.Lock.Held) {
        // A paint inside another message (a modal loop run while the state
        // is held) cannot draw. Validating the area keeps Windows from
        // sending WM_PAINT again at once; the window procedure invalidates
        // it again when the lock is free.
        if (s.PaintDeferred) ::UnionRect(&s.DeferredPaint, &s.DeferredPaint, &ps.rcPaint);
        else s.DeferredPaint = ps.rcPaint;
        s.PaintDeferred = 1;
        ::EndPaint(s.Window, &ps);
        return;
    }
    const VisualStyleApi& api = VisualStyles();
    if (api.BeginBufferedPaint && api.EndBufferedPaint) {
        // The whole client area off-screen, copied to the window at once.
        RECT client;
        ::GetClientRect(s.Window, &client);
        HDC bufferDc = nullptr;
        HPAINTBUFFER buffer = api.BeginBufferedPaint(dc, &client, BPBF_COMPATIBLEBITMAP, nullptr, &bufferDc);
        if (buffer) {
            PaintTreeList(s, bufferDc, &client);
            api.EndBufferedPaint(buffer, TRUE);
        } else {
            PaintTreeList(s, dc, &client);
        }
    } else {
        PaintTreeList(s, dc, &ps.rcPaint);
    }
    ::EndPaint(s.Window, &ps);
}
