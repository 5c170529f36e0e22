// Pixel sizes at the window's DPI. Every fixed size of the control is given
// for 96 DPI and scaled by the window's DPI, so that at 96 DPI every number
// is the given one. One-pixel lines (tree lines, grid lines, frames,
// underlines) and one-pixel gaps stay one pixel at any DPI.
#pragma once

#include "TreeListState.h"

constexpr UINT kBaseDpi = 96;

// The message a child window gets after its parent's WM_DPICHANGED (newer
// headers name it WM_DPICHANGED_AFTERPARENT).
constexpr UINT kDpiChangedAfterParent = 0x02E3;

// The DPI of the screen (LOGPIXELSY), the one the system's own metrics
// and the icon-title font are given for.
UINT ScreenDpi();

// The DPI of a window: GetDpiForWindow where user32 has it, otherwise the
// screen's LOGPIXELSY.
UINT WindowDpi(HWND window);

// A system metric at a DPI: GetSystemMetricsForDpi where user32 has it,
// otherwise the metric of the screen scaled from the screen's DPI.
int SystemMetricForDpi(int index, UINT dpi);

// `pixels` at 96 DPI, as many pixels at `dpi` (rounded to the nearest).
inline int ScaleToDpi(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), kBaseDpi); }

// `pixels` at 96 DPI, in pixels of the control's DPI.
inline int Scaled(const TreeListState& s, int pixels) { return ScaleToDpi(pixels, s.Dpi); }
