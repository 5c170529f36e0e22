// The layout of rows, items and cells: the boxes painting draws and every
// geometry question answers from.
#include "Layout.h"

#include <algorithm>
#include <string>

#include "Dpi.h"

#include <algorithm>

namespace {

// A row of 0 or more overrides the item's own. Otherwise the record's Row, which counts from 1,
// becomes an index from 0, so a Row of 0 gives -1.
int RowIndexOf(const TreeListItem& item, int row) {
    return row >= 0 ? row : static_cast<int>(item.Row) - 1;
}

// Measures and caches the width of a text whose cache is still empty.
int CachedWidth(const TreeListState& s, int& cache, LPCWSTR text, int length, bool bold, unsigned flags) {
    // Zero means "not measured yet", and the result goes straight into the caller's record through
    // the reference. Without kLayoutMeasure an unmeasured text therefore reports 0, not its real
    // width.
    if (cache == 0 && text && length > 0 && (flags & kLayoutMeasure)) cache = MeasureTextWidth(s, text, length, bold);
    return length > 0 ? cache : 0;
}

}  // namespace

// With a header of 20, rows of 18 and TopRow 3, row 5 starts at 20 + 18 * 2 = 56. Rows above
// TopRow get tops above the header's lower edge.
int RowTop(const TreeListState& s, int row) { return s.HeaderHeight + s.ItemHeight * (row - s.TopRow); }

// The inverse of RowTop, not limited to existing rows, so the caller must check the range.
// Division truncates toward zero: a y less than one row height above the header's lower edge still
// gives TopRow.
long long RowIndexAt(const TreeListState& s, int y) {
    const int rowY = y - s.HeaderHeight;
    return (s.ItemHeight > 0 ? rowY / s.ItemHeight : 0) + static_cast<long long>(s.TopRow);
}

RECT RowBox(const TreeListState& s, int row) {
    const int top = RowTop(s, row);
    return {-s.ScrollX, top, s.ClientWidth, top + s.ItemHeight};
}

// Reads the edge after c as well, so c must be below ColumnCount.
ColumnSpan ColumnSpanOf(const TreeListState& s, uint32_t c) {
    return {s.ColumnX[c] - s.ScrollX, s.ColumnX[c + 1] - s.ScrollX};
}

// Anything left of the first column counts as column 0, and anything past the last gives
// ColumnCount. With edges 0, 100, 150 and no scrolling, x 120 gives 1 and x 160 gives 2.
uint32_t ColumnAt(const TreeListState& s, int x) {
    const int content = x + s.ScrollX;
    if (s.ColumnCount == 0 || content < s.ColumnX[1]) return 0;
    uint32_t c = 1;
    while (c < s.ColumnCount && content >= s.ColumnX[c + 1]) ++c;
    return c;
}

// Here c may equal ColumnCount, meaning the strip behind the last column, which runs one pixel
// past the client width.
RECT CellFillBox(const TreeListState& s, uint32_t c, int y) {
    RECT box = {s.ColumnX[c] - s.ScrollX, y, c < s.ColumnCount ? s.ColumnX[c + 1] - s.ScrollX : s.ClientWidth + 1,
                y + s.ItemHeight};
    // Leaves the left pixel column and the bottom pixel row out of the fill, so the grid lines
    // there are not painted over.
    if (HasExStyle(s, TLX_GRID)) {
        ++box.left;
        --box.bottom;
    }
    return box;
}

bool HasLineBreak(LPCWSTR text, int length) {
    const LPCWSTR end = text + (length > 0 ? length : 0);
    return std::find_if(text, end, [](WCHAR c) { return c == L'\r' || c == L'\n'; }) != end;
}

// Needs room for `length` characters in `out` and writes no terminator; the caller must use the
// returned count. "a\r\nb" goes in as 4 characters and comes out as 3.
int FlattenLineBreaks(LPCWSTR text, int length, WCHAR* out) {
    int n = 0;
    for (LPCWSTR p = text, end = text + length; p < end; ++p) {
        if (*p == L'\r' && p + 1 < end && p[1] == L'\n') ++p;
        out[n++] = (*p == L'\r' || *p == L'\n') ? L' ' : *p;
    }
    return n;
}

int MeasureTextWidth(const TreeListState& s, LPCWSTR text, int length, bool bold) {
    // Declared at function level because `text` may point into it until DrawTextW has run.
    std::wstring flat;
    if (text && HasLineBreak(text, length)) {
        flat.resize(static_cast<size_t>(length));
        length = FlattenLineBreaks(text, length, flat.data());
        text = flat.c_str();
    }
    // Borrows the DC of a running MeasuringRun, or gets one for this call alone; only the latter
    // is released below.
    HDC dc = s.MeasureDc ? s.MeasureDc : ::GetDC(s.Window);
    if (!dc) return 0;
    const HFONT font = bold && s.BoldFont ? s.BoldFont : s.Font;
    const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, 0, 0};
    ::DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    if (old) ::SelectObject(dc, old);
    if (dc != s.MeasureDc) ::ReleaseDC(s.Window, dc);
    return r.right - r.left;
}

// Only the outermost run gets a DC. A nested one finds MeasureDc set, keeps m_dc null and leaves
// the shared DC alone when it ends.
MeasuringRun::MeasuringRun(TreeListState& s) : m_s(s), m_dc(s.MeasureDc ? nullptr : ::GetDC(s.Window)) {
    if (m_dc) s.MeasureDc = m_dc;
}

MeasuringRun::~MeasuringRun() {
    if (!m_dc) return;
    m_s.MeasureDc = nullptr;
    ::ReleaseDC(m_s.Window, m_dc);
}

// Works from left to right, moving x past each part that is present. Returns false with `out`
// untouched when n is not live. Measuring can write the item's cached TextWidth, so this is not a
// pure query.
bool LayoutItem(TreeListState& s, uint32_t n, ItemLayout& out, unsigned flags, int image, int row) {
    TreeListItem* item = ItemOf(s, n);
    if (!item) return false;
    out = ItemLayout{};
    out.top = RowTop(s, RowIndexOf(*item, row));
    out.bottom = out.top + s.ItemHeight;

    // The indentation: one cell per level (and one for the root lines);
    // with lines or buttons the last of them is the item's own, with the
    // connector and the button. Lines take one more pixel column first.
    const int indent = s.Indent;
    const int cells = static_cast<int>(item->Level) + s.RootLines;
    out.indentLeft = -s.ScrollX;
    out.contentLeft = out.indentLeft;
    if (cells > 0) {
        const bool lines = HasStyle(s, TVS_HASLINES);
        out.contentLeft += (lines ? 1 : 0) + cells * indent;
        out.ownCell = HasStyle(s, TVS_HASBUTTONS | TVS_HASLINES);
        if (out.ownCell) {
            out.cellLeft = out.contentLeft - indent;
            out.cellRight = out.contentLeft;
            out.buttonCentre = {out.cellLeft + s.LineOffset, out.top + s.ItemHeight / 2};
            // The zone below is filled in even for an item without children, so hit tests must
            // look at hasButton too.
            out.hasButton = HasStyle(s, TVS_HASBUTTONS) && (item->Flags & kFlagHasChildren);
            // The zone is measured from the cell's start without the line
            // pixel: LineOffset - 6 .. LineOffset + 7 across, and from 6
            // above to 7 below the row's middle (at 96 DPI).
            const int zoneStart = out.indentLeft + (cells - 1) * indent;
            const int before = Scaled(s, 6);
            const int after = Scaled(s, 8);
            out.buttonZone = {zoneStart + s.LineOffset - before, out.top + s.ItemHeight / 2 - before,
                              zoneStart + s.LineOffset + after, out.top + s.ItemHeight / 2 + after};
        }
    }

    // The content: the grid line, the state image, the item image, the text.
    int x = out.contentLeft;
    // The spare pixel after the grid line goes to the first image only: a state image uses it up,
    // and text without images gets none.
    int pad = 0;
    if (HasExStyle(s, TLX_GRID) && !HasExStyle(s, TLX_INDENTFILL)) {
        out.gridLine = true;
        ++x;
        pad = 1;
    }
    out.stateLeft = out.stateRight = out.stateX = x;
    if (s.StateImages) {
        out.stateX = x + pad;
        out.stateRight = out.stateX + s.StateImageCx;
        x = out.stateRight;
        pad = 0;
    }
    if (image == kImageFromRecord) image = (item->State & TVIS_SELECTED) ? item->SelectedImage : item->Image;
    out.imageLeft = out.imageRight = out.imageX = x;
    if (s.NormalImages && image != I_IMAGENONE) {
        // Numbers from kSubItemImageBase up take their size from the sub-item image list, not the
        // normal one.
        out.subItemImage = image >= kSubItemImageBase;
        out.imageWidth = out.subItemImage ? s.SubItemImageCx : s.NormalImageCx;
        out.imageHeight = out.subItemImage ? s.SubItemImageCy : s.NormalImageCy;
        out.imageX = x + pad;
        out.imageRight = out.imageX + out.imageWidth;
        x = out.imageRight;
    }
    out.textLeft = x;
    out.textRight = s.ColumnX[1] - (s.ColumnCount ? s.ScrollX : 0);
    out.textWidth = CachedWidth(s, item->TextWidth, item->Text, item->TextLength, (item->State & TVIS_BOLD) != 0,
                                flags);
    // A callback text has no stored string to measure, so the width already held in the record is
    // used.
    if (!item->Text && (item->Callbacks & kCallbackText)) out.textWidth = item->TextWidth;
    return true;
}

// Column 0 is refused because LayoutItem handles it. A cell without a record still succeeds, with
// its box, alignment and text edges but no icon and no text width.
bool LayoutCell(TreeListState& s, uint32_t n, uint32_t c, CellLayout& out, unsigned flags, int image, int row) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || c == 0 || c >= s.ColumnCount) return false;
    out = CellLayout{};
    out.top = RowTop(s, RowIndexOf(*item, row));
    out.bottom = out.top + s.ItemHeight;
    out.left = s.ColumnX[c] - s.ScrollX;
    out.right = s.ColumnX[c + 1] - s.ScrollX;
    const TreeListColumn& column = s.Columns[c];
    out.align = column.Align;
    int x = out.left;
    if (HasExStyle(s, TLX_GRID)) {
        out.gridLine = true;
        ++x;
    }
    out.iconLeft = out.iconRight = out.iconX = out.textLeft = x;
    out.textRight = out.right;
    const CellView cell = ViewCell(s, n, c);
    if (!cell) return true;

    // The icon: the column's check box in the check-box modes, else the
    // cell's image (a callback image counts as one).
    out.checkBox = column.EditMode >= TLEM_CHECK;
    const HIMAGELIST list = out.checkBox ? s.CheckImages : s.SubItemImages;
    if (image == kImageFromRecord) image = cell.Image();
    // I_IMAGENONE lies below I_IMAGECALLBACK and so gets no icon, whereas a check box keeps its
    // place whatever the image number.
    if (list && (out.checkBox || image >= I_IMAGECALLBACK)) {
        out.hasIcon = true;
        out.iconWidth = out.checkBox ? s.CheckImageCx : s.SubItemImageCx;
        out.iconRight = x + 2 + out.iconWidth;
        out.iconX = x + 1;
        x += 1 + out.iconWidth;
    }
    out.textLeft = x;
    // The cell's own state is joined with those item bits that kItemOnlyStateBits lets through;
    // the same `bold` must go to both the cache and the measuring.
    const bool bold = ((cell.State() | (item->State & kItemOnlyStateBits)) & TVIS_BOLD) != 0;
    TextWidthCache cache(s, n, c, bold);
    out.textWidth = CachedWidth(s, cache.Width(), cell.Text(), cell.TextLength(), bold, flags);
    if (!cell.Text() && (cell.Callbacks() & kCallbackText)) out.textWidth = cell.TextWidth();
    return true;
}

bool TextPartRect(TreeListState& s, uint32_t n, uint32_t c, RECT& out, int* textWidth) {
    if (c == 0) {
        ItemLayout layout;
        if (!LayoutItem(s, n, layout)) return false;
        out = {TextPartLeft(layout.textLeft), layout.top, layout.textRight, layout.bottom};
        if (textWidth) *textWidth = layout.textWidth;
    } else {
        CellLayout layout;
        if (!LayoutCell(s, n, c, layout)) return false;
        // Starts at the column edge plus the icon width, not at textLeft: a column at 100 with a
        // 16 pixel icon gives 116, without the grid and gap pixels.
        out = {layout.left + (layout.hasIcon ? layout.iconWidth : 0), layout.top, layout.right, layout.bottom};
        if (textWidth) *textWidth = layout.textWidth;
    }
    return true;
}

RECT EditorCellBox(TreeListState& s, uint32_t n, uint32_t c, bool fullCell) {
    RECT r = {};
    if (!TextPartRect(s, n, c, r)) return r;
    // Deep indentation can push the text start past the column's right edge; this keeps the box
    // from having a negative width.
    r.left = std::min(r.left, r.right);
    if (c != 0 && fullCell) {
        const ColumnSpan span = ColumnSpanOf(s, c);
        r.left = span.left;
        r.right = span.right;
        // Leaves the check box uncovered but keeps at least one pixel: a column from 100 to 110
        // with a 16 pixel box starts at 109.
        if (s.Columns[c].EditMode >= TLEM_CHECK) r.left = std::min(r.left + s.CheckImageCx, r.right - 1);
    }
    return r;
}

EditorSpan LayoutEditorSpan(TreeListState& s, uint32_t n, uint32_t c, const RECT& cell, const EditorContent& content) {
    EditorSpan span = {cell.left, 0};
    if (content.fullCell) {
        int right = cell.right;
        if (c == 0) right = (s.ColumnCount ? s.ColumnX[1] : s.ClientWidth) - s.ScrollX;
        else if (CellLayout layout; LayoutCell(s, n, c, layout) && layout.hasIcon && !layout.checkBox) {
            // Check boxes are excluded above because EditorCellBox has already moved a full cell's
            // left edge past them.
            span.left += layout.iconWidth + 1;
        }
        // EditorBox shifts the left edge by the same inset, so taking it off here keeps the right
        // edge on the column's.
        span.width = right - span.left - Scaled(s, kEditorSizes.inset);
        return span;
    }
    const int minWidth = Scaled(s, content.combo ? kEditorSizes.minComboBox : kEditorSizes.minEditBox);
    // Adds one pixel per character as slack: a text 80 wide with 10 characters gives 90 if the
    // minimum is smaller.
    span.width = std::max(content.textWidth, minWidth) + static_cast<int>(content.textLength);
    if (content.combo) span.width += SystemMetricForDpi(SM_CXHSCROLL, s.Dpi);
    // Column 0 stays left-aligned. For a cell from 100 to 200 and a width of 60, centring (1)
    // starts at 120 and right alignment (2) at 140.
    const BYTE align = c != 0 ? s.Columns[c].Align : 0;
    if (align == 1) span.left += (cell.right - cell.left - span.width) / 2;
    else if (align == 2) span.left = cell.right - span.width;
    return span;
}

RECT EditorBox(const TreeListState& s, const RECT& cell, EditorSpan span, bool combo) {
    // Applied again because a full-cell span can be narrower than this or even negative; the
    // editor then reaches beyond its column.
    const int minWidth = Scaled(s, combo ? kEditorSizes.minComboBox : kEditorSizes.minEditBox);
    const int height =
        combo ? Scaled(s, kEditorSizes.comboBoxHeight) : s.TextHeight + Scaled(s, kEditorSizes.editBoxPadding);
    const int left = span.left + Scaled(s, kEditorSizes.inset);
    const int top = combo ? cell.top : cell.top + 1;
    return {left, top, left + std::max(span.width, minWidth), top + height};
}
