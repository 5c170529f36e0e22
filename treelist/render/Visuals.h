// The visual resources the model calls: fonts and metrics, colour slots,
// row height, check-box images and theme handles. The visual-resources
// code provides them.
#pragma once

#include "TreeListState.h"

// The tree's geometry at 96 DPI: the indentation per level at creation and
// the bounds TVM_SETINDENT keeps it in, and the x of the tree line and
// button centre inside an indentation cell.
constexpr int kDefaultIndent = 19;
constexpr int kMinIndent = 5;
constexpr int kMaxIndent = 64;
constexpr int kLineOffset = 7;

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

// Deletes the fonts the control made for its DPI (the record is going).
void ReleaseControlFonts(TreeListState& s);

// After a change of Dpi from `oldDpi`: the control's own fonts, the font
// metrics, the indentation, the line offset, the row height and the
// generated check boxes, for the new DPI.
void RescaleVisuals(TreeListState& s, UINT oldDpi);

// Makes the control's own fonts for its DPI, or drops them when the shared
// fonts serve that DPI; the header gets the normal one. A Font the control
// chose follows; a font the parent set stays.
void MatchFontsToDpi(TreeListState& s);
