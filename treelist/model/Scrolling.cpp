// Scroll positions and scroll bars, the client size, and the scrolling
// messages.
#include "Columns.h"
#include "Dpi.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Requests.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kLinePixels = 16;               // SB_LINELEFT / SB_LINERIGHT, at 96 DPI
constexpr int kThumbPositionLimit = 32511;   // beyond it the 16-bit thumb position of the message is not enough

int ContentWidth(const TreeListState& s) { return s.ColumnCount ? s.ColumnX[s.ColumnCount] : s.TreeWidth; }

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// A client-width change: weighted columns share it, the new strip is
// repainted, the header follows.
void ApplyClientWidth(TreeListState& s, int width) {
    const int old = s.ClientWidth;
    s.ClientWidth = width;
    ResizeWeightedColumns(s, old);
    if (width > old) {
        const RECT strip = {old, 0, width, s.ClientHeight};
        ::InvalidateRect(s.Window, &strip, FALSE);
    }
    s.ColumnX[s.ColumnCount + 1] = width + 1;
    MoveHeader(s, width > old);
    UpdateHScroll(s);
}

void ApplyClientHeight(TreeListState& s, int height, bool& grew) {
    grew = height > s.ClientHeight;
    if (grew) {
        const RECT strip = {0, s.ClientHeight, s.ClientWidth, height};
        ::InvalidateRect(s.Window, &strip, FALSE);
    }
    s.ClientHeight = height;
    s.RowAreaHeight = std::max(0, height - s.HeaderHeight);
    const int rowHeight = std::max(1, s.ItemHeight);
    s.PageRows = (s.RowAreaHeight + rowHeight - 1) / rowHeight;
    s.FullPageRows = s.RowAreaHeight / rowHeight;
    if (grew && s.FullPageRows > 2 &&
        static_cast<long long>(s.RowCount) < static_cast<long long>(s.TopRow) + s.FullPageRows + 1) {
        const int top = MaxTopRow(s);
        if (top != s.TopRow) {
            ForgetToolTip(s);
            s.TopRow = top;
            RepaintRows(s);
        }
    }
    UpdateVScroll(s);
}

// Sets a scroll bar's values at once but draws it with the window's next
// paint: the frame outside the client area is invalidated. Drawing a bar
// takes far longer than inserting an item, and a caller filling a visible
// control changes the range with every row.
void SetScrollBar(TreeListState& s, int bar, const SCROLLINFO& si) {
    const HWND window = s.Window;
    LockRelease unlocked(s);
    ::SetScrollInfo(window, bar, &si, FALSE);
    if (!::IsWindowVisible(window)) return;
    RECT frame, client;
    ::GetWindowRect(window, &frame);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&frame), 2);
    ::GetClientRect(window, &client);
    HRGN outside = ::CreateRectRgnIndirect(&frame);
    HRGN inside = ::CreateRectRgnIndirect(&client);
    if (outside && inside && ::CombineRgn(outside, outside, inside, RGN_DIFF) != ERROR) {
        ::RedrawWindow(window, nullptr, outside, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    }
    if (outside) ::DeleteObject(outside);
    if (inside) ::DeleteObject(inside);
}

// The thumb position of SB_THUMBPOSITION and SB_THUMBTRACK. The message
// carries only its low 16 bits; on a bar whose range goes beyond
// kThumbPositionLimit it is read from the bar itself.
long long ThumbPosition(const TreeListState& s, int bar, long long range, WORD thumb) {
    if (range <= kThumbPositionLimit) return thumb;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_TRACKPOS;
    ::GetScrollInfo(s.Window, bar, &si);
    return si.nTrackPos;
}

}  // namespace

void MoveHeader(const TreeListState& s, bool repaint) {
    if (s.HeaderWindow) {
        ::MoveWindow(s.HeaderWindow, -s.ScrollX, 0, s.ScrollX + s.ClientWidth, s.HeaderHeight, repaint);
    }
}

int MaxTopRow(const TreeListState& s) {
    return ClampToInt(std::max<long long>(0, static_cast<long long>(s.RowCount) - s.FullPageRows + 1));
}

int MaxScrollX(const TreeListState& s) {
    return std::max(0, ContentWidth(s) - s.ClientWidth / 2 - s.ClientWidth / 2);
}

void SetTopRow(TreeListState& s, int top) {
    if (top == s.TopRow) return;
    // A tip lies over the text it shows: the text moves away under it.
    ForgetToolTip(s);
    s.TopRow = top;
    ::SetScrollPos(s.Window, SB_VERT, top, TRUE);
    RepaintRows(s);
}

void SetScrollX(TreeListState& s, int x) {
    if (x == s.ScrollX) return;
    ForgetToolTip(s);
    s.ScrollX = x;
    ::SetScrollPos(s.Window, SB_HORZ, x, TRUE);
    RepaintRows(s);
    MoveHeader(s);
}

void ScrollRowsTo(TreeListState& s, int top) { SetTopRow(s, std::clamp(top, 0, MaxTopRow(s))); }

void ScrollXTo(TreeListState& s, int x) { SetScrollX(s, std::clamp(x, 0, MaxScrollX(s))); }

void UpdateHScroll(TreeListState& s) {
    const int max = ContentWidth(s) - 1;
    if (s.HScrollMaxCache == max && s.HScrollPageCache == s.ClientWidth) return;
    s.HScrollMaxCache = max;
    s.HScrollPageCache = s.ClientWidth;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMax = HasStyle(s, TVS_NOSCROLL) || HasExStyle(s, TLX_NOHSCROLL) ? 0 : (max > 0 ? max - 1 : max);
    si.nPage = static_cast<UINT>(std::max(0, s.ClientWidth));
    if (si.nMax <= static_cast<int>(si.nPage) && s.ScrollX != 0) {
        ForgetToolTip(s);
        s.ScrollX = 0;
        RepaintRows(s);
        MoveHeader(s);
    }
    si.nPos = s.ScrollX;
    SetScrollBar(s, SB_HORZ, si);
}

void UpdateVScroll(TreeListState& s) {
    const int rows = ClampToInt(s.RowCount);
    if (s.VScrollMaxCache == rows && s.VScrollPageCache == s.FullPageRows) return;
    s.VScrollMaxCache = rows;
    s.VScrollPageCache = s.FullPageRows;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMax = HasStyle(s, TVS_NOSCROLL) ? 0 : rows;
    si.nPage = static_cast<UINT>(std::max(0, s.FullPageRows));
    // The rows are re-clamped to the new range.
    const int top = si.nMax <= static_cast<int>(si.nPage) ? 0 : std::min(s.TopRow, MaxTopRow(s));
    if (top != s.TopRow) {
        ForgetToolTip(s);
        s.TopRow = top;
        RepaintRows(s);
    }
    si.nPos = s.TopRow;
    SetScrollBar(s, SB_VERT, si);
}

void Resize(TreeListState& s, int width, int height) {
    if (width != 0 && width != s.ClientWidth) ApplyClientWidth(s, width);
    bool grew = false;
    if (height != 0 && height != s.ClientHeight) ApplyClientHeight(s, height, grew);
    if (grew && s.HeaderWindow) {
        LockRelease unlocked(s);
        ::RedrawWindow(s.HeaderWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void ResetScrollBars(TreeListState& s) {
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    {
        LockRelease unlocked(s);
        ::SetScrollInfo(s.Window, SB_HORZ, &si, FALSE);
        ::SetScrollInfo(s.Window, SB_VERT, &si, FALSE);
    }
    s.HScrollMaxCache = s.VScrollMaxCache = kStaleScrollCache;
    UpdateVScroll(s);
    UpdateHScroll(s);
}

void ScrollVertical(TreeListState& s, UINT request, WORD thumb) {
    if (s.Edit.Item) return;
    const int page = std::max(s.FullPageRows - 1, 1);
    long long top = s.TopRow;
    switch (request) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = ThumbPosition(s, SB_VERT, s.RowCount, thumb); break;
        case SB_TOP: top = 0; break;
        // The last row at the foot of the full rows, without the blank row
        // the largest position leaves below it.
        case SB_BOTTOM: top = static_cast<long long>(s.RowCount) - s.FullPageRows; break;
        default: break;
    }
    ScrollRowsTo(s, ClampToInt(top));
}

void ScrollHorizontal(TreeListState& s, UINT request, WORD thumb) {
    if (s.Edit.Item) return;
    long long x = s.ScrollX;
    switch (request) {
        case SB_LINELEFT: x -= Scaled(s, kLinePixels); break;
        case SB_LINERIGHT: x += Scaled(s, kLinePixels); break;
        case SB_PAGELEFT: x -= s.ClientWidth; break;
        case SB_PAGERIGHT: x += s.ClientWidth; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: x = ThumbPosition(s, SB_HORZ, ContentWidth(s), thumb); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = MaxScrollX(s); break;
        default: break;
    }
    ScrollXTo(s, ClampToInt(x));
}

LRESULT WheelRows(TreeListState& s, int delta, bool buttonsOrKeys) {
    if (buttonsOrKeys || s.Edit.Item) return 0;
    const int top = std::clamp(s.TopRow - delta / 60, 0, MaxTopRow(s));
    if (top != s.TopRow && !HasStyle(s, TVS_NOSCROLL)) ScrollRowsTo(s, top);
    return 1;
}
