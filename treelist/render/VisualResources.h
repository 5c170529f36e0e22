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
