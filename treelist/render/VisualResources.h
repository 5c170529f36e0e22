// Operations on a control's visual fields shared by the rendering and
// column code (all with the lock held).
#pragma once

#include "TreeListState.h"

// The theme marker: stored in StateImages or CheckImages, check boxes are
// drawn with the BUTTON theme.
inline const HIMAGELIST kThemeMarker = reinterpret_cast<HIMAGELIST>(1);

// Invalidates, without erasing, the whole client area (RepaintRows the part
// below the header).
void InvalidateClientArea(const TreeListState& s);

// RowAreaHeight, PageRows and FullPageRows for ItemHeight and the area
// below the header.
void UpdatePageRows(TreeListState& s);

// After a change that may alter the automatic row height (image lists, the
// header coming or going): an automatic height is computed afresh, so that
// it always counts as changed and the page is measured again; a height fixed
// by TVM_SETITEMHEIGHT stays, only the page is measured again. True when the
// automatic height was recomputed.
bool RefreshItemHeight(TreeListState& s);

// An image of cell (n, column) for dragging: its image and text on a
// transparent background; null for a bad item or column. The caller owns
// the list.
HIMAGELIST CreateDragImage(TreeListState& s, uint32_t n, uint32_t column);

// The check-box images the control generated, made again at the size of the
// control's DPI; lists of the caller's stay.
void RegenerateCheckBoxImages(TreeListState& s);

// The control's normal font at its DPI: the shared one, or its own pair when
// its DPI differs from the shared fonts' DPI.
HFONT ControlNormalFont(const TreeListState& s);

// ---------------------------------------------------------------------------
// The visual settings the caller changes

// The colour of slot `slot` (TLCS_*): sets it (0xFFFFFFFF gives the slot
// back to the computed default) and answers the previous one; -1 for a bad
// slot.
LRESULT SetColorSlot(TreeListState& s, int slot, COLORREF color);
LRESULT ColorOfSlot(const TreeListState& s, int slot);
// WM_SETFONT: the font the rows are drawn in (null: the shared one).
void SetControlFont(TreeListState& s, HFONT font);
// TVM_SETITEMHEIGHT: a fixed row height (made even unless TLX_ARROWEXIT,
// kept within bounds), or -1 for the automatic one; the previous height.
// Takes the lock itself.
int SetItemHeight(TreeListState& s, int value);
// TVM_SETIMAGELIST / TVM_GETIMAGELIST: the list of kind TVSIL_NORMAL,
// TVSIL_STATE, 3 (check boxes) or 4 (cell images); the previous list, null
// for a bad kind.
HIMAGELIST SetImageList(TreeListState& s, ULONG_PTR kind, HIMAGELIST list);
HIMAGELIST ImageListOf(TreeListState& s, ULONG_PTR kind);
// The offset of the expanded image from an item's image; the previous one.
// Takes the lock itself.
int SetExpandedImageOffset(TreeListState& s, int offset);
// WM_SYSCOLORCHANGE: themes, generated check boxes and colours afresh.
void SystemColorsChanged(TreeListState& s);
