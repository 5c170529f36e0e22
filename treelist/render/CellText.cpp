// The text of every cell (selection, drop-highlight, focus and caret looks,
// shortening with "...", alignment, underline) and the contents of the
// cells of columns 1 and up. Keeps the cached text widths that hit testing
// and tooltips read.
#include "Dpi.h"
#include "Layout.h"
#include "Notify.h"
#include "PaintPass.h"
#include "SharedVisuals.h"
#include "VisualResources.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr WCHAR kEllipsis[] = L"...";
constexpr int kEllipsisLength = 3;
constexpr UINT kTextFormat = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
constexpr UINT kTextOutOptions = ETO_CLIPPED | ETO_OPAQUE;
// The highlight path of columns 1 and up measures at most this many
// characters when it shortens a text.
constexpr int kCellFitLimit = 253;

// Theme parts and states (the values of the visual-style schema).
constexpr int kButtonCheckBox = 3;          // BP_CHECKBOX
constexpr int kCheckBoxUnchecked = 1;       // CBS_UNCHECKEDNORMAL
constexpr int kCheckBoxChecked = 5;         // CBS_CHECKEDNORMAL

// A working array on the stack; texts longer than it (rare) get one from
// the heap for the duration of the cell.
template <class T, size_t N>
class Scratch {
public:
    // Room for `count` elements; null when the heap cannot give it.
    T* get(size_t count) {
        if (count <= N) return m_local;
        m_heap.reset(new (std::nothrow) T[count]);
        return m_heap.get();
    }

private:
    T m_local[N];
    std::unique_ptr<T[]> m_heap;
};

using TextScratch = Scratch<WCHAR, 264>;
using ExtentScratch = Scratch<int, 264>;

// What one text needs besides the context: where it goes and which record
// keeps its width.
struct TextJob {
    uint32_t item;
    int left;                 // content start of the text cell
    int y, rowBottom, innerHeight;
    int fillRight;            // right end of the fills
    int visRight;             // the text must end left of it, or it is shortened
    LPCWSTR text;
    int length;
    DWORD ds;
    int* textWidth;           // the record's cache
    COLORREF ownTextColor;    // valid with kDsOwnTextColor
    BYTE align;               // 0 left, 1 centre, 2 right
    bool treeColumn;
    int barTenths = -1;       // a bar column's tenths of a percent; -1 for no bar
};

// The number a bar cell's text begins with, in tenths of a percent (0 to
// 1000); -1 when it begins with none.
int BarTenths(LPCWSTR text, int length) {
    int i = 0;
    while (i < length && text[i] == L' ') ++i;
    if (i == length || text[i] < L'0' || text[i] > L'9') return -1;
    int whole = 0;
    for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i) whole = std::min(whole * 10 + (text[i] - L'0'), 100);
    int tenths = whole * 10;
    if (i + 1 < length && (text[i] == L'.' || text[i] == L',') && text[i + 1] >= L'0' && text[i + 1] <= L'9')
        tenths = std::min(tenths + (text[i + 1] - L'0'), 1000);
    return tenths;
}

int TextTop(const TreeListState& s, const TextJob& j) { return j.y + (j.innerHeight - s.TextHeight) / 2; }

int EllipsisWidthFor(const TreeListState& s, DWORD ds) {
    return (ds & TVIS_BOLD) ? s.BoldEllipsisWidth : s.EllipsisWidth;
}

// Measures a text into `t` (its right edge becomes left + width); the width.
// The bottom stays top + TextHeight whatever DrawTextW makes of it (with
// DT_VCENTER some systems return one pixel more).
int MeasureText(const TreeListState& s, HDC dc, LPCWSTR text, int length, RECT& t) {
    ::DrawTextW(dc, text, length, &t, kTextFormat | DT_CALCRECT);
    t.bottom = t.top + s.TextHeight;
    return t.right - t.left;
}

// How many leading characters fit in `avail` pixels; fills `extents` with
// their cumulative widths when given.
int FitCount(HDC dc, LPCWSTR text, int length, int avail, int* extents) {
    if (avail < 3) return 0;
    int fit = 0;
    SIZE size = {};
    if (!::GetTextExtentExPointW(dc, text, length, avail, &fit, extents, &size)) return 0;
    return std::clamp(fit, 0, length);
}

// A greyed item's cells without a text colour of their own are drawn in the
// system's grey text colour, through the path of an own colour.
void ApplyGreyed(const TreeListItem& item, TextJob& j) {
    if (!(item.State & kStateGreyed) || (j.ds & kDsOwnTextColor)) return;
    j.ds |= kDsOwnTextColor;
    j.ownTextColor = ::GetSysColor(COLOR_GRAYTEXT);
}

COLORREF TextColorOf(const TreeListState& s, const TextJob& j) {
    return (j.ds & kDsOwnTextColor) ? j.ownTextColor : s.Colors[TLCS_TEXT];
}

// The selected text of a focused control in the cell that carries the
// selection: the highlight box gets the dotted focus frame.
bool IsFocusedSelection(const TreeListState& s, const TextJob& j) {
    return s.HasFocus && j.item == s.SelectedItem && (!j.treeColumn || s.SelectedColumn == 0);
}

// The highlight path: measured on every paint, since its box depends on the
// state; draws the look of the state, then the text and its underline.
void DrawHighlightText(TreeListState& s, HDC dc, const TextJob& j) {
    const int textY = TextTop(s, j);
    const RECT cell = {j.left, j.y, j.fillRight, j.rowBottom};
    FillCurrent(dc, cell);

    const bool focusedSelection = IsFocusedSelection(s, j);
    const bool selected = (j.ds & TVIS_SELECTED) != 0;
    RECT t = {j.left + Scaled(s, 4), textY, j.fillRight, textY + Scaled(s, 2) + s.TextHeight};
    if (j.length == 0) {
        if (!j.treeColumn) t.left = j.left + Scaled(s, 3);
        t.right = j.fillRight - Scaled(s, 2);
        t.bottom = textY + 1 + s.TextHeight;
        *j.textWidth = 0;
    } else {
        // Under the row mark the tint shows the selection; the text sits
        // where the plain path puts it.
        if (HasExStyle(s, TLX_ROWMARK) && selected && !(j.ds & (TVIS_DROPHILITED | kDsCaret)) && !focusedSelection) {
            t.left -= Scaled(s, 2);
        }
        *j.textWidth = MeasureText(s, dc, j.text, j.length, t);
    }

    LPCWSTR drawn = j.text;
    int drawnLength = j.length;
    TextScratch shortened;
    if (t.left + *j.textWidth >= j.visRight) {
        // The characters that fit, then "...".
        const int avail = j.visRight - t.left - Scaled(s, 2) - EllipsisWidthFor(s, j.ds);
        const int measured = j.treeColumn ? j.length : std::min(j.length, kCellFitLimit);
        const int fit = FitCount(dc, j.text, measured, avail, nullptr);
        if (WCHAR* copy = shortened.get(static_cast<size_t>(fit) + 4)) {
            std::memcpy(copy, j.text, sizeof(WCHAR) * fit);
            std::memcpy(copy + fit, kEllipsis, sizeof(kEllipsis));
            drawn = copy;
            drawnLength = fit + kEllipsisLength;
        } else {
            drawn = kEllipsis;
            drawnLength = kEllipsisLength;
        }
        t.right = j.fillRight - Scaled(s, 2);
    }

    if (j.align == 1 || j.align == 2) {
        int shift = j.fillRight - t.right - j.left + t.left - Scaled(s, 6);
        if (j.align == 1) shift /= 2;
        t.left += shift;
        t.right += shift;
    }

    // The highlight box reaches 2 pixels (at 96 DPI) left and right of the
    // text and one pixel above and below.
    const int frameX = Scaled(s, 2);
    const auto frameOf = [frameX](const RECT& r) {
        return RECT{r.left - frameX, r.top - 1, r.right + frameX, r.bottom + 1};
    };
    const HPEN dottedPen = TreeListDottedPen();
    COLORREF color;
    if (selected && focusedSelection) {
        // The highlight box framed by the dotted pen that is selected already.
        color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        ::SelectObject(dc, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        const RECT r = frameOf(t);
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    } else {
        HBRUSH box = nullptr;
        if ((j.ds & TVIS_DROPHILITED) || (j.treeColumn && selected && s.HasFocus)) {
            color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
            box = ::GetSysColorBrush(COLOR_HIGHLIGHT);
        } else if (selected && (j.treeColumn || j.item == s.SelectedItem)) {
            color = TextColorOf(s, j);
            box = HasExStyle(s, TLX_ROWMARK) ? static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH))
                                             : ::GetSysColorBrush(COLOR_BTNFACE);
        } else {
            color = (j.ds & kDsDropHilite) ? s.Colors[TLCS_HOT_TEXT] : TextColorOf(s, j);
            t.left -= 1;
            t.right -= 1;
        }
        if (box) {
            ::SelectObject(dc, ::GetStockObject(NULL_PEN));
            ::SelectObject(dc, box);
            const RECT r = frameOf(t);
            ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
        ::SelectObject(dc, dottedPen);
        if (j.ds & kDsCaret) {
            // The caret alone: a dotted frame around the text.
            ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
            const RECT r = frameOf(t);
            ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
    }

    ::SetTextColor(dc, color);
    t.left += s.PitchAdjust;
    ::DrawTextW(dc, drawn, drawnLength, &t, kTextFormat);
    if ((j.ds & (TVIS_FOCUSED | kDsDropHilite)) && drawn && drawn[0] != 0) {
        // A one-pixel underline in the text colour, not moved by the pitch.
        t.left -= s.PitchAdjust;
        t.right = t.right - 1 - s.PitchAdjust;
        t.top += s.UnderlineOffset;
        t.bottom = t.top + 1;
        const COLORREF back = ::GetBkColor(dc);
        FillSolid(dc, t, color);
        ::SetBkColor(dc, back);
    }
    ::SetTextColor(dc, s.Colors[TLCS_TEXT]);
}

// The plain path: the text in TLCS_TEXT on the background colour set
// already, measured only while its cached width is 0.
void DrawPlainText(TreeListState& s, HDC dc, const TextJob& j) {
    const int textY = TextTop(s, j);
    if (*j.textWidth == 0 && j.length != 0) {
        RECT t = {j.left + Scaled(s, 4), textY, j.fillRight, textY + Scaled(s, 2) + s.TextHeight};
        *j.textWidth = MeasureText(s, dc, j.text, j.length, t);
    }
    const RECT cell = {j.left, j.y, j.fillRight, j.rowBottom};
    const int margin = Scaled(s, 2);
    UINT options = kTextOutOptions;
    if (j.barTenths >= 0) {
        // The bar behind the text: the cell's background, the bar, then the
        // text without a background of its own.
        FillCurrent(dc, cell);
        const COLORREF back = ::GetBkColor(dc);
        const int inset = Scaled(s, 3);
        const int full = std::max(0, j.fillRight - j.left - 2 * margin);
        const RECT bar = {j.left + margin, j.y + inset, j.left + margin + ::MulDiv(full, j.barTenths, 1000),
                          j.rowBottom - inset};
        if (bar.right > bar.left && bar.bottom > bar.top) FillSolid(dc, bar, s.Colors[TLCS_BAR]);
        ::SetBkColor(dc, back);
        options = ETO_CLIPPED;
        ::SetBkMode(dc, TRANSPARENT);
    }
    struct BackgroundMode {
        HDC dc;
        bool restore;
        ~BackgroundMode() {
            if (restore) ::SetBkMode(dc, OPAQUE);
        }
    } mode{dc, j.barTenths >= 0};
    if (j.left + *j.textWidth < j.visRight) {
        int x = j.left + margin;
        UINT textAlign = TA_LEFT;
        if (j.align == 1) {
            x = (j.left + j.fillRight) / 2;
            textAlign = TA_CENTER;
        } else if (j.align == 2) {
            x = j.fillRight - margin;
            textAlign = TA_RIGHT;
        }
        if (textAlign != TA_LEFT) ::SetTextAlign(dc, textAlign);
        ::ExtTextOutW(dc, x, textY, options, &cell, j.text, static_cast<UINT>(j.length), nullptr);
        if (textAlign != TA_LEFT) ::SetTextAlign(dc, TA_LEFT);
        return;
    }

    // Shortened, always left-aligned: the characters that fit, then "...".
    const int avail = j.visRight - j.left - EllipsisWidthFor(s, j.ds);
    ExtentScratch scratch;
    int* extents = scratch.get(static_cast<size_t>(j.length) + 4);
    const int fit = extents ? FitCount(dc, j.text, j.length, avail, extents) : 0;
    if (fit == 0) {
        ::ExtTextOutW(dc, j.left + margin, textY, options, &cell, kEllipsis, kEllipsisLength, nullptr);
        return;
    }
    const int cut = j.left + margin + extents[fit - 1];
    const RECT head = {j.left, j.y, cut, j.rowBottom};
    ::ExtTextOutW(dc, j.left + margin, textY, options, &head, j.text, static_cast<UINT>(fit), nullptr);
    const RECT tail = {cut, j.y, j.fillRight, j.rowBottom};
    ::ExtTextOutW(dc, cut, textY, options, &tail, kEllipsis, kEllipsisLength, nullptr);
}

// The text to draw: `text` itself when it has no line break, else a copy
// in `flat` with each break as one space; null when no copy could be made.
LPCWSTR FlatText(LPCWSTR text, int& length, TextScratch& flat) {
    if (length <= 0 || !HasLineBreak(text, length)) return text;
    WCHAR* out = flat.get(static_cast<size_t>(length));
    if (!out) return nullptr;
    length = FlattenLineBreaks(text, length, out);
    return out;
}

void DrawTextOfCell(TreeListState& s, HDC dc, TextJob& j) {
    TextScratch flat;
    if (j.text) j.text = FlatText(j.text, j.length, flat);
    if (!j.text) {
        j.text = L"";
        j.length = 0;
    }
    if (j.ds & kDsHighlightBits) DrawHighlightText(s, dc, j);
    else DrawPlainText(s, dc, j);
}

}  // namespace

bool ReadCellContent(TreeListState& s, uint32_t n, uint32_t c, CellContent& out) {
    BYTE callbacks = 0;
    const auto readRecord = [&]() {
        if (c == 0) {
            const TreeListItem* item = ItemOf(s, n);
            if (!item) return false;
            const int image = (item->State & TVIS_SELECTED) ? item->SelectedImage : item->Image;
            out = {item->Text, item->TextLength, image};
            callbacks = item->Callbacks;
        } else {
            const CellView cell = ViewCell(s, n, c);
            if (!cell) return false;
            out = {cell.Text(), cell.TextLength(), cell.Image()};
            callbacks = cell.Callbacks();
        }
        return true;
    };
    if (!readRecord()) return false;
    if (!callbacks) return true;
    // The callback bits have the values of the TVIF_ bits they ask for.
    const UINT wanted = callbacks & (TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN);
    DispInfo info = {};
    if (!RequestDispInfo(s, n, c, wanted, false, &info) || !readRecord()) return false;
    if (wanted & TVIF_TEXT) {
        out.text = info.text;
        out.length = info.textLength;
    }
    out.image = info.image;
    return true;
}

void DrawThemedCheckBox(const TreeListState& s, HDC dc, int index, const RECT& r) {
    const auto draw = VisualStyles().DrawThemeBackground;
    if ((index != 1 && index != 2) || !s.ButtonTheme || !draw) return;
    draw(s.ButtonTheme, dc, kButtonCheckBox, index == 1 ? kCheckBoxUnchecked : kCheckBoxChecked, &r, nullptr);
}

void DrawCellText(TreeListState& s, HDC dc, uint32_t n, const CellBox& box, LPCWSTR text, int length, DWORD ds) {
    TreeListItem* item = ItemOf(s, n);
    if (!item) return;
    const int colRight = s.ColumnX[1];
    TextJob j = {};
    j.item = n;
    j.left = box.left;
    j.y = box.y;
    j.rowBottom = box.rowBottom;
    j.innerHeight = box.innerHeight;
    j.fillRight = colRight;
    // Without columns the tree column ends at the client's right edge at
    // every scroll position; with columns it ends where column 1 begins.
    j.visRight = s.ColumnCount ? colRight - s.ScrollX : colRight;
    j.text = text;
    j.length = length;
    j.ds = ds;
    j.textWidth = &item->TextWidth;
    j.ownTextColor = item->TextColor;
    j.treeColumn = true;
    ApplyGreyed(*item, j);
    DrawTextOfCell(s, dc, j);
}

bool DrawSubItemCell(TreeListState& s, HDC dc, uint32_t n, uint32_t c, const CellBox& box, COLORREF rowColor,
                     DWORD rowMask) {
    CellContent content;
    if (!ReadCellContent(s, n, c, content)) return false;
    const CellView cell = ViewCell(s, n, c);
    // Painting reads a compact cell as it is; only a record keeps whether
    // an image was drawn.
    TreeListSubItem* record = s.ItemTables[c].Cells[n].Record();
    const TreeListItem* item = ItemOf(s, n);
    DWORD ds = DrawingState((item->State & kItemOnlyStateBits) | cell.State(), cell.Flags()) & rowMask;
    TextWidthCache width(s, n, c, (ds & TVIS_BOLD) != 0);
    if (c != s.SelectedColumn) ds &= ~static_cast<DWORD>(TVIS_SELECTED);

    ::SetBkColor(dc, (ds & kDsOwnBkColor) ? cell.BkColor() : rowColor);

    HIMAGELIST list = s.SubItemImages;
    int w = s.SubItemImageCx;
    int index = content.image;
    const TreeListColumn& column = s.Columns[c];
    if (column.EditMode >= TLEM_CHECK) {
        list = s.CheckImages;
        w = s.CheckImageCx;
        index = static_cast<int>((cell.State() >> 12) & 0xF);
        ds &= ~static_cast<DWORD>(TVIS_OVERLAYMASK);
        if ((index & 8) && (column.EditFlags & TLEF_LOCKBIT)) index &= 7;
        if (HasExStyle(s, TLX_CHECKBIT)) ++index;
    }

    CellLayout layout;
    LayoutCell(s, n, c, layout, 0, content.image);
    if (layout.hasIcon) {
        if (record) record->Flags |= kFlagImageDrawn;
        SelectFontFor(s, dc, ds);
        const RECT r = {layout.iconLeft, box.y, layout.iconRight, box.rowBottom};
        FillCurrent(dc, r);
        if (list == kThemeMarker) {
            DrawThemedCheckBox(s, dc, index, r);
        } else {
            // Centred by the image width: check boxes and cell images are square.
            ImageList_Draw(list, index, dc, layout.iconX, box.y + (box.innerHeight - w) / 2,
                           (ds & (TVIS_OVERLAYMASK | TVIS_CUT)) | ILD_TRANSPARENT);
        }
    } else {
        if (record) record->Flags &= ~kFlagImageDrawn;
    }
    const int left = layout.textLeft;
    SelectFontFor(s, dc, ds);

    TextJob j = {};
    j.item = n;
    j.left = left;
    j.y = box.y;
    j.rowBottom = box.rowBottom;
    j.innerHeight = box.innerHeight;
    j.fillRight = box.right;
    j.visRight = box.right;
    j.text = content.text;
    j.length = content.length;
    j.ds = ds;
    j.textWidth = &width.Width();
    j.ownTextColor = cell.TextColor();
    j.align = column.Align;
    j.barTenths = column.Bar ? BarTenths(content.text, content.length) : -1;
    j.treeColumn = false;
    ApplyGreyed(*item, j);
    DrawTextOfCell(s, dc, j);
    return true;
}
