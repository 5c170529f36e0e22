// The visual resources the model calls: fonts and metrics, colour slots,
// row height, check-box images and theme handles. The visual-resources
// code provides them.
#pragma once

#include "TreeListState.h"

// Process-wide pen, fonts and theme binding: taken once per control at
// creation, given back when its record is freed.
void AcquireTreeListVisuals();
void ReleaseTreeListVisuals();

// Takes Font, BoldFont and the text metrics; true when Font differs from
// MeasuredFont (the metrics were taken again).
bool UpdateFontMetrics(TreeListState& s);

// Fills every colour slot that was not set explicitly; sets Themed.
void RecomputeColors(TreeListState& s);

// The automatic row height; true when ItemHeight changed.
bool RecomputeItemHeight(TreeListState& s);

// Fills StateImages (kind 2) or CheckImages (kind 3) with check boxes.
void GenerateCheckBoxImages(TreeListState& s, int kind);

// Theme handles of the visual-style library, 0 when it is not there.
HTHEME TreeListOpenTheme(HWND window, LPCWSTR classList);
void TreeListCloseTheme(HTHEME theme);
