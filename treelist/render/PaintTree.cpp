// The tree column of one row: the indentation with its dotted lines, the
// expand button, the state image, the item image and the grid line, then
// the text through DrawCellText.
#include "Dpi.h"
#include "Layout.h"
#include "PaintPass.h"
#include "SharedVisuals.h"
#include "VisualResources.h"

#include <algorithm>

namespace {

// Theme part and states of the tree-view glyph (the visual-style schema's values).
constexpr int kTreeGlyph = 2;               // TVP_GLYPH
constexpr int kGlyphClosed = 1;             // GLPS_CLOSED
constexpr int kGlyphOpened = 2;             // GLPS_OPENED

// A vertical dotted line from y0 down to y1 (excluded); the pen's gaps
// leave the pixels below as they are.
void DottedLine(HDC dc, int x0, int y0, int x1, int y1) {
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
}

// The expand button centred on (cx, cy): the theme's glyph, or a framed
// square (9 x 9 at 96 DPI) with a minus (5 pixels long at 96 DPI), and a
// plus while closed. Frame and strokes are one pixel wide at any DPI.
void DrawExpandButton(const TreeListState& s, HDC dc, int cx, int cy, bool open, COLORREF bg) {
    const int half = Scaled(s, 4);
    const int arm = Scaled(s, 2);
    const RECT frame = {cx - half, cy - half, cx + half + 1, cy + half + 1};
    const auto drawTheme = VisualStyles().DrawThemeBackground;
    if (s.Themed && s.TreeTheme && drawTheme) {
        drawTheme(s.TreeTheme, dc, kTreeGlyph, open ? kGlyphOpened : kGlyphClosed, &frame, nullptr);
    } else {
        FillSolid(dc, frame, s.Colors[TLCS_BUTTON_EDGE]);
        FillSolid(dc, RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1},
                  s.Colors[TLCS_BUTTON_FACE]);
        FillSolid(dc, RECT{cx - arm, cy, cx + arm + 1, cy + 1}, s.Colors[TLCS_SIGN]);
        if (!open) FillSolid(dc, RECT{cx, cy - arm, cx + 1, cy + arm + 1}, s.Colors[TLCS_SIGN]);
    }
    ::SetBkColor(dc, bg);
}

// The indentation of one row: the ancestor cells with the lines of
// ancestors that have a following sibling, then the item's own cell with
// its connector and button, where the layout puts them.
void DrawIndentation(const PaintRun& run, const TreeListItem& item, const ItemLayout& layout, int y, int rowBottom,
                     COLORREF bg) {
    TreeListState& s = run.s;
    HDC dc = run.dc;
    const int indent = s.Indent;
    const bool lines = HasStyle(s, TVS_HASLINES);
    int cells = static_cast<int>(item.Level) + s.RootLines;
    if (cells <= 0) return;
    if (layout.ownCell) --cells;
    int extra = 0;
    if (HasExStyle(s, TLX_INDENTFILL)) {
        --rowBottom;
        extra = 1;
    }

    // The ancestor cells end where the own cell (or the content) begins.
    const int ancestorsRight = layout.ownCell ? layout.cellLeft : layout.contentLeft;
    if (lines) {
        FillCurrent(dc, RECT{layout.indentLeft, y, layout.indentLeft + 1, rowBottom});
        uint32_t ancestor = item.Parent;
        for (int k = 0, x = ancestorsRight; k < cells; ++k, x -= indent) {
            FillCurrent(dc, RECT{x - indent, y, x, rowBottom});
            if (const TreeListItem* a = ItemOf(s, ancestor)) {
                const int lineX = x - indent + s.LineOffset;
                if (a->NextSibling) DottedLine(dc, lineX, y | 1, lineX, rowBottom + extra);
                ancestor = a->Parent;
            }
        }
    } else {
        FillCurrent(dc, RECT{layout.indentLeft, y, ancestorsRight, rowBottom});
    }

    if (layout.ownCell) {
        FillCurrent(dc, RECT{layout.cellLeft, y, layout.cellRight, rowBottom});
        const int cx = layout.buttonCentre.x;
        const int cy = layout.buttonCentre.y;
        if (lines) {
            // The last sibling's connector ends at the middle of its row.
            DottedLine(dc, cx, y | 1, cx, item.NextSibling ? rowBottom + extra : cy + 1);
            DottedLine(dc, cx + 1 + (cy & 1), cy, layout.cellRight, cy);
        }
        if (layout.hasButton) {
            const bool open = (item.State & (TVIS_EXPANDED | TVIS_EXPANDPARTIAL)) == TVIS_EXPANDED;
            DrawExpandButton(s, dc, cx, cy, open, bg);
        }
    }
}

}  // namespace

bool PaintTreeColumn(PaintRun& run, uint32_t n, int y, COLORREF rowColor, DWORD rowMask) {
    TreeListState& s = run.s;
    HDC dc = run.dc;
    CellContent content;
    if (!ReadCellContent(s, n, 0, content)) return false;
    TreeListItem* item = ItemOf(s, n);
    DWORD ds = DrawingState(item->State, item->Flags) & rowMask;
    // A selection in another column is shown there, not here.
    if (s.SelectedColumn != 0 && n == s.SelectedItem && (s.SelectedCount <= 1 || !HasExStyle(s, TLX_CELLSELECT))) {
        ds &= ~static_cast<DWORD>(TVIS_SELECTED);
    }

    ::SelectClipRgn(dc, run.regions[0]);
    int rowBottom = y + s.ItemHeight;
    const bool grid = HasExStyle(s, TLX_GRID);
    const bool indentFill = HasExStyle(s, TLX_INDENTFILL);
    if (indentFill && grid) {
        // A band of three pixel rows at the foot of the indentation.
        const int right = (static_cast<int>(item->Level) + 1) * s.Indent + 2;
        FillSolid(dc, RECT{0, rowBottom - 2, right, rowBottom + 1}, s.Colors[TLCS_GRID]);
    }
    const COLORREF bg = s.Columns[0].Marked ? s.Colors[TLCS_SHADED] : run.bg;
    ::SetBkColor(dc, indentFill ? rowColor : bg);
    ItemLayout layout;
    LayoutItem(s, n, layout, 0, content.image);
    DrawIndentation(run, *item, layout, y, rowBottom, bg);

    int x = layout.contentLeft;
    int gridX = x;
    if (layout.gridLine) {
        // The vertical grid line at the content start.
        FillSolid(dc, RECT{x, y, x + 1, rowBottom}, s.Colors[TLCS_GRID]);
        --rowBottom;
        gridX = x + 1;
    }
    ::SetBkColor(dc, (ds & kDsOwnBkColor) ? item->BkColor : rowColor);
    SelectFontFor(s, dc, ds);

    if (s.StateImages) {
        FillCurrent(dc, RECT{layout.stateLeft, y, layout.stateRight, rowBottom});
        x = layout.stateX;
        const int k = static_cast<int>((item->State >> 12) & 0xF) + (HasExStyle(s, TLX_CHECKBIT) ? 1 : 0);
        if (s.StateImages == kThemeMarker) {
            DrawThemedCheckBox(s, dc, k, RECT{x, y, x + s.StateImageCx, rowBottom});
        } else {
            ImageList_Draw(s.StateImages, k, dc, x, y + (run.innerHeight - s.StateImageCy) / 2, ILD_TRANSPARENT);
        }
    }

    if (layout.imageRight > layout.imageLeft) {
        const bool open = HasExStyle(s, TLX_OPENIMAGE) && (item->State & TVIS_EXPANDED) && item->FirstChild;
        const int image = content.image;
        HIMAGELIST list = layout.subItemImage ? s.SubItemImages : s.NormalImages;
        const int index = layout.subItemImage ? image - kSubItemImageBase + (open ? 1 : 0)
                                              : image + (open ? s.ExpandedImageOffset : 0);
        item->Flags |= kFlagImageDrawn;
        FillCurrent(dc, RECT{layout.imageLeft, y, layout.imageRight, rowBottom});
        // A negative index other than "none" keeps its cell empty.
        if (image >= 0) {
            ImageList_Draw(list, index, dc, layout.imageX, y + (run.innerHeight - layout.imageHeight) / 2,
                           (ds & (TVIS_OVERLAYMASK | TVIS_CUT)) | ILD_TRANSPARENT);
        }
    } else {
        item->Flags &= ~kFlagImageDrawn;
    }
    x = layout.textLeft;

    DrawCellText(s, dc, n, CellBox{x, s.ColumnX[1], y, rowBottom, run.innerHeight}, content.text, content.length,
                 ds);
    run.treeRight = std::max(run.treeRight, x + Scaled(s, 5) + item->TextWidth + s.ScrollX);

    if (grid) {
        // The horizontal grid line starts at the content start and leaves
        // the indentation free; a deeper previous row's line is carried
        // left to this row's vertical line.
        const int right = s.ColumnX[1];
        if (run.prevContentX > gridX) FillSolid(dc, RECT{gridX - 1, y - 1, right, y}, s.Colors[TLCS_GRID]);
        FillSolid(dc, RECT{gridX, y + run.innerHeight, right, y + run.innerHeight + 1}, s.Colors[TLCS_GRID]);
        run.prevContentX = gridX;
    }
    return true;
}
