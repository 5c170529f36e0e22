// The header window over the columns: its life and its items. All with the
// lock held.
#pragma once

#include "TreeListState.h"

// Made with the first column, destroyed with the last.
bool CreateHeader(TreeListState& s);
void DestroyHeader(TreeListState& s);
// The header's height at the control's DPI (0 under TLX_NOHEADER).
int HeaderHeightFor(const TreeListState& s);
// After a change of Dpi: the header's height and place, and the page below it.
void RescaleHeader(TreeListState& s);
// Sets the width of header item `index`; the header's answer.
LRESULT SetHeaderItemWidth(const TreeListState& s, uint32_t index, int width);
