// The paint pass of the tree-list and the cell drawing it calls. Everything
// here runs inside WM_PAINT with the lock held; it is let go only while the
// parent answers a display-information request, after which records are
// looked up again by number.
#pragma once

#include "TreeListState.h"

// The drawing state of an item or cell: State in bits 0..15, the Flags byte
// in bits 16..23. Names of the Flags bits as they appear there:
constexpr DWORD kDsHasChildren = static_cast<DWORD>(kFlagHasChildren) << 16;    // 0x20000
constexpr DWORD kDsDropHilite = static_cast<DWORD>(kFlagDropHilite) << 16;      // 0x80000
constexpr DWORD kDsOwnTextColor = static_cast<DWORD>(kFlagOwnTextColor) << 16;  // 0x100000
constexpr DWORD kDsOwnBkColor = static_cast<DWORD>(kFlagOwnBkColor) << 16;      // 0x200000
constexpr DWORD kDsCaret = static_cast<DWORD>(kFlagCaret) << 16;                // 0x400000
// A text with any of these bits takes the highlight path (measured on every
// paint, boxes and frames); without them, the plain path (cached width).
constexpr DWORD kDsHighlightBits =
    TVIS_FOCUSED | TVIS_SELECTED | TVIS_DROPHILITED | 0x8000 | kDsDropHilite | kDsOwnTextColor | kDsCaret;

inline DWORD DrawingState(UINT state, BYTE flags) { return (state & 0xFFFF) | (static_cast<DWORD>(flags) << 16); }

// One row of one cell as the pass hands it to the cell drawing, in client
// pixels: the content start, the right edge, the row top, the bottom the
// cell fills to, and the row height without its grid line (images and
// text are centred in it).
struct CellBox {
    int left;
    int right;
    int y;
    int rowBottom;
    int innerHeight;
};

// What one pass keeps while it walks the rows.
struct PaintRun {
    TreeListState& s;
    HDC dc;
    int x0;                       // client x of content x 0: -ScrollX
    int innerHeight;              // ItemHeight without the grid line
    COLORREF bg, odd, even, oddMarked, evenMarked;
    int treeRight;                // right end of the tree column's content, content pixels
    int prevContentX;             // where the previous row's tree-column grid line began
    uint32_t regionCount;         // one region per column and one right of the last
    HRGN regions[TL_MAX_COLUMNS + 1];
    int regionResults[TL_MAX_COLUMNS + 1];
};

// What a cell shows: its text and image.
struct CellContent {
    LPCWSTR text;
    int length;
    int image;
};

// The content of item n (column 0) or of its cell in column c: from the
// record, and where the record says so from the parent, whose request lets
// the lock go. False when the item or the cell is gone (also after the
// request); records must be looked up again afterwards.
bool ReadCellContent(TreeListState& s, uint32_t n, uint32_t c, CellContent& out);

// Paints the control into `dc`: the given rectangle, or the whole client
// area for null. Returns without painting while the lock is held.
void PaintTreeList(TreeListState& s, HDC dc, const RECT* area);
// WM_PAINT: paints the window's invalid area (double-buffered where the
// visual-style library offers it). A paint while the lock is held is put
// off: the area is validated and remembered for when the lock is free.
void PaintWindow(TreeListState& s);

// The tree column of item n in the row at y: indentation, lines, button,
// images, then its text. False when the item is gone after a
// display-information request (the row walk ends).
bool PaintTreeColumn(PaintRun& run, uint32_t n, int y, COLORREF rowColor, DWORD rowMask);

// Draws a check box of the BUTTON theme for index 1 (unchecked) or 2
// (checked); other indexes draw nothing.
void DrawThemedCheckBox(const TreeListState& s, HDC dc, int index, const RECT& r);

// The tree column's text of item n from box.left to the column's right
// edge ColumnX[1] (box.right is not read): fills the rest of the cell,
// draws the look of `ds` and keeps the item's TextWidth.
void DrawCellText(TreeListState& s, HDC dc, uint32_t n, const CellBox& box, LPCWSTR text, int length, DWORD ds);

// The cell of item n in column c >= 1 (image or check box, then the text),
// with the row's colour and mask. False when the item or its cell is gone
// after a display-information request; nothing more is drawn then.
bool DrawSubItemCell(TreeListState& s, HDC dc, uint32_t n, uint32_t c, const CellBox& box, COLORREF rowColor,
                     DWORD rowMask);

// Selects BoldFont for a drawing state with TVIS_BOLD, else Font. Selecting
// a font is not free, so only when another font is selected.
inline void SelectFontFor(const TreeListState& s, HDC dc, DWORD ds) {
    const HFONT font = (ds & TVIS_BOLD) ? s.BoldFont : s.Font;
    if (::GetCurrentObject(dc, OBJ_FONT) != font) ::SelectObject(dc, font);
}

// Fills `r` with `color`, which stays the background colour of the context.
inline void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Fills `r` with the current background colour.
inline void FillCurrent(HDC dc, const RECT& r) { ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr); }
