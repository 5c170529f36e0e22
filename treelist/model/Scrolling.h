// Scrolling: the top row, the horizontal position and the scroll bars.
// All with the lock held; the scroll bars are set with it let go.
#pragma once

#include "TreeListState.h"

// The largest scroll positions (never below 0).
int MaxTopRow(const TreeListState& s);
int MaxScrollX(const TreeListState& s);
// Moves the rows to `top` (clamped); the scroll bar and rows follow.
void ScrollRowsTo(TreeListState& s, int top);
// Moves the content to pixel `x` (clamped); scroll bar, rows and header follow.
void ScrollXTo(TreeListState& s, int x);
// The same two moves to a position the caller has clamped in its own way
// (TVM_ENSUREVISIBLE); nothing happens for the current position.
void SetTopRow(TreeListState& s, int top);
void SetScrollX(TreeListState& s, int x);
void UpdateHScroll(TreeListState& s);
void UpdateVScroll(TreeListState& s);
// A scroll-bar cache value that no real range matches: the next update applies.
constexpr int kStaleScrollCache = -1;
// Places the header over the content: from -ScrollX to the client's right edge.
void MoveHeader(const TreeListState& s, bool repaint = true);

// WM_SIZE: the client area's new size (0 leaves that dimension as it is).
void Resize(TreeListState& s, int width, int height);
// The window is being shown: both scroll bars are set afresh.
void ResetScrollBars(TreeListState& s);
// WM_VSCROLL and WM_HSCROLL: `request` is the SB_ code, `thumb` the
// message's 16-bit thumb position. Nothing while an edit runs.
void ScrollVertical(TreeListState& s, UINT request, WORD thumb);
void ScrollHorizontal(TreeListState& s, UINT request, WORD thumb);
// WM_MOUSEWHEEL: moves the rows by `delta` (WHEEL_DELTA per three rows);
// nothing with a button or key held or while an edit runs (0), else 1.
LRESULT WheelRows(TreeListState& s, int delta, bool buttonsOrKeys);
