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

// WM_NOTIFY from the child window `id`: the header's tracking, divider
// double-clicks and item clicks; 0 for anything else.
LRESULT HeaderNotify(TreeListState& s, UINT_PTR id, NMHEADERW& nm);
// TLM_GETCOLWIDTH: the header's width of item `index`; `fallback` when the
// header has no such item, 0 without a header.
int HeaderColumnWidth(const TreeListState& s, ULONG_PTR index, int fallback);
// TLM_SETCOLWIDTH: column c takes `width`; the header's answer. Takes the
// lock itself.
LRESULT SetColumnWidth(TreeListState& s, uint32_t c, int width);
// TLM_GETCOLINFOW / TLM_SETCOLINFOW: a column's format, image, width and
// caption (and its fixed-width and marked bits); the header's answer, 0 for
// a bad column. SetColumnInfo takes the lock itself.
LRESULT GetColumnInfo(const TreeListState& s, ULONG_PTR index, TLCOLINFOW& r);
LRESULT SetColumnInfo(TreeListState& s, uint32_t c, const TLCOLINFOW& r);
