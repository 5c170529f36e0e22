// The header window over the columns: its life, its items, the divider
// drags and clicks it reports, and the column messages answered through it.
#include "Header.h"

#include "Columns.h"
#include "Dpi.h"
#include "Notify.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Requests.h"
#include "SharedVisuals.h"
#include "ToolTips.h"
#include "VisualResources.h"

#include <algorithm>

namespace {

// Runs the header window and keeps its item widths in step with the control's column records.
// HeaderNotify receives the header's notifications: drags and divider double clicks end in
// TrackDivider, which settles the width, while item clicks are forwarded to the parent. Widths set
// by drag, by fit or by message go through GiveColumnWidthNow, followed by RelayoutColumns. Column
// state is changed under the lock, and drags or fits that arrive while it is held are ignored.
constexpr UINT_PTR kHeaderId = 1;

void TakeFocus(const TreeListState& s) {
    if (!s.HasFocus) ::SetFocus(s.Window);
}

// Column c takes `width`, and its header item is told at once; the
// header's answer.
LRESULT GiveColumnWidthNow(TreeListState& s, uint32_t c, int width) {
    GiveColumnWidth(s, c, width);
    // The header is told on the next line, so a request still queued for this width has nothing
    // left to do.
    DropRequest(s, TreeListRequestKind::HeaderItemWidth, c);
    return SetHeaderItemWidth(s, c, width);
}

// The first column after c that the user may resize, or 0 for none.
uint32_t NextResizableColumn(const TreeListState& s, uint32_t c) {
    // The search starts at c + 1, which is why 0 is free to mean none for a valid c.
    for (uint32_t k = c + 1; k < s.ColumnCount; ++k) {
        if (!s.Columns[k].FixedWidth) return k;
    }
    return 0;
}

// Answers 1 to forbid the drag and 0 to allow it. Under TLX_KEEPTOTAL a column with no resizable
// column after it, such as the last, cannot be dragged because nothing could absorb the change.
LRESULT BeginTrack(TreeListState& s, uint32_t c) {
    TakeFocus(s);
    if (HasExStyle(s, TLX_FIXEDCOLUMNS)) return 1;
    if (HasExStyle(s, TLX_KEEPTOTAL) && !NextResizableColumn(s, c)) return 1;
    if (c < s.ColumnCount && s.Columns[c].FixedWidth) return 1;
    return 0;
}

// A divider of column c moved to item->cxy (lock held). The minimum and,
// under TLX_KEEPTOTAL, the next resizable column may change the width; the
// header is told through item->cxy.
void TrackDivider(TreeListState& s, uint32_t c, HDITEMW* item) {
    const TreeListColumn& column = s.Columns[c];
    int n = item->cxy;
    // The minimum is written back to item->cxy even when the column then turns out unchanged, so
    // the header does not keep the narrower width.
    if (column.HasMinWidth && column.MinWidth > n) item->cxy = n = column.MinWidth;
    if (n == column.Width) return;
    if (HasExStyle(s, TLX_KEEPTOTAL)) {
        // Under TLX_KEEPTOTAL column 0 keeps at least one pixel.
        if (c == 0 && n <= 0) {
            item->cxy = n = 1;
            if (n == column.Width) return;
        }
        const uint32_t k = NextResizableColumn(s, c);
        // BeginTrack refuses such drags, but FitColumn comes here without passing it.
        if (!k) return;
        const TreeListColumn& next = s.Columns[k];
        // d: what column c gives to column k (negative when c grows).
        int d = column.DisplayWidth - n;
        int nk = next.DisplayWidth + d;
        // Only growth needs limits, as column k has to pay for it. Take c at 100 and k at 50 with
        // a minimum of 30. Dragging c to 170 gives d = -70 and nk = -20, cut to nk = 0 and d =
        // -50; the minimum then makes nk = 30, d = -20 and n = 120. The total stays 150.
        if (d < 0) {
            if (nk < 0) {
                nk = 0;
                d = -next.DisplayWidth;
                n = column.DisplayWidth - d;
            }
            if (next.HasMinWidth && next.MinWidth > nk) {
                d += next.MinWidth - nk;
                nk = next.MinWidth;
                n = column.DisplayWidth - d;
            }
            item->cxy = n;
            // Column k had nothing to give, for instance when it already stood at its minimum, so
            // both columns keep their widths.
            if (d >= 0) return;
        }
        // Both widths are set before the single relayout below, so the layout is never computed
        // with a changed total.
        GiveColumnWidthNow(s, k, nk);
    }
    GiveColumnWidthNow(s, c, n);
    RelayoutColumns(s, 0);
}

LRESULT Track(TreeListState& s, bool end, uint32_t c, HDITEMW* item) {
    if (end) TakeFocus(s);
    // The lock is tested before it is taken: a notification arriving while it is held is dropped.
    if (!item || c >= s.ColumnCount || s.Lock.Held) return 0;
    LockGuard lock(s);
    TrackDivider(s, c, item);
    return 0;
}

// A double click on the divider fits the column to its widest content.
LRESULT FitColumn(TreeListState& s, uint32_t c) {
    TakeFocus(s);
    if (HasExStyle(s, TLX_FIXEDCOLUMNS) || c >= s.ColumnCount || s.Columns[c].FixedWidth || s.Lock.Held) return 0;
    LockGuard lock(s);
    const int widest = MeasureColumnContent(s, c);
    // Nothing measured: the column keeps its width instead of collapsing.
    if (widest == 0) return 0;
    HDITEMW item = {};
    item.mask = HDI_WIDTH;
    item.cxy = s.Columns[c].HasMinWidth ? std::max<int>(widest, s.Columns[c].MinWidth) : widest;
    // A local item stands in for the drag's, so a fit obeys the same limits. Corrections to its
    // cxy are discarded; the header gets the width through GiveColumnWidthNow.
    TrackDivider(s, c, &item);
    return 0;
}

// Header clicks are the parent's business (sorting, for one).
LRESULT ForwardClick(TreeListState& s, int code, const NMHEADERW& nm) {
    TakeFocus(s);
    // The notification is sent from a copy, leaving the header's own structure untouched. The
    // whole NMHEADERW stands behind hdr, so the parent can read the item and button too.
    NMHEADERW copy = nm;
    return SendNotify(s, code, &copy.hdr);
}

// The header fields a column description names.
UINT HeaderMaskOf(UINT mask) {
    return ((mask & TLCI_FORMAT) ? HDI_FORMAT : 0) | ((mask & TLCI_IMAGE) ? HDI_IMAGE : 0) |
           ((mask & TLCI_WIDTH) ? HDI_WIDTH : 0) | ((mask & TLCI_TEXT) ? HDI_TEXT : 0);
}

}  // namespace

bool CreateHeader(TreeListState& s) {
    RECT rc;
    ::GetClientRect(s.Window, &rc);
    const int height = HeaderHeightFor(s);
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.Window, GWLP_HINSTANCE));
    HWND header = ::CreateWindowExW(0, WC_HEADERW, nullptr, WS_CHILD | WS_VISIBLE | HDS_BUTTONS, rc.left, rc.top,
                                    rc.right - rc.left, height, s.Window, reinterpret_cast<HMENU>(kHeaderId),
                                    instance, nullptr);
    if (!header) return false;
    s.HeaderWindow = header;
    // Window and height are recorded before the item height is refreshed and the client area
    // invalidated.
    s.HeaderHeight = height;
    RefreshItemHeight(s);
    InvalidateClientArea(s);
    ::SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(s.NormalImages));
    // The header keeps the control's normal font; WM_SETFONT to the control
    // does not reach it.
    ::SendMessageW(header, WM_SETFONT, reinterpret_cast<WPARAM>(ControlNormalFont(s)), FALSE);
    return true;
}

int HeaderHeightFor(const TreeListState& s) {
    // With TLX_NOHEADER the window still exists at height 0, so column messages that go through it
    // keep working.
    return HasExStyle(s, TLX_NOHEADER) ? 0 : SystemMetricForDpi(SM_CYHSCROLL, s.Dpi);
}

void RescaleHeader(TreeListState& s) {
    if (!s.HeaderWindow) return;
    s.HeaderHeight = HeaderHeightFor(s);
    MoveHeader(s);
    UpdatePageRows(s);
}

void DestroyHeader(TreeListState& s) {
    ::DestroyWindow(s.HeaderWindow);
    // Cleared because the column functions test HeaderWindow and answer 0 without it.
    s.HeaderWindow = nullptr;
    s.HeaderHeight = 0;
    RefreshItemHeight(s);
    InvalidateClientArea(s);
}

LRESULT SetHeaderItemWidth(const TreeListState& s, uint32_t index, int width) {
    HDITEMW hd = {};
    hd.mask = HDI_WIDTH;
    hd.cxy = width;
    return ::SendMessageW(s.HeaderWindow, HDM_SETITEMW, index, reinterpret_cast<LPARAM>(&hd));
}

// WM_NOTIFY: the header's divider drags and clicks; everything else 0.
LRESULT HeaderNotify(TreeListState& s, UINT_PTR id, NMHEADERW& nm) {
    if (id != kHeaderId) return 0;
    // A negative item becomes a column far out of range.
    auto column = [&nm] { return static_cast<uint32_t>(nm.iItem); };
    switch (nm.hdr.code) {
        case HDN_BEGINTRACKW: return BeginTrack(s, column());
        case HDN_TRACKW: return Track(s, false, column(), nm.pitem);
        case HDN_ENDTRACKW: return Track(s, true, column(), nm.pitem);
        case HDN_DIVIDERDBLCLICKW: return FitColumn(s, column());
        case HDN_ITEMCLICKW:
        case HDN_ITEMDBLCLICKW: return ForwardClick(s, static_cast<int>(nm.hdr.code), nm);
        default: return 0;
    }
}

int HeaderColumnWidth(const TreeListState& s, ULONG_PTR index, int fallback) {
    if (!s.HeaderWindow) return 0;
    HDITEMW hd = {};
    hd.mask = HDI_WIDTH;
    // Preset so that the fallback comes back if the header does not fill in a width, as for an
    // unknown index. With no header at all the result is 0, not the fallback.
    hd.cxy = fallback;
    ::SendMessageW(s.HeaderWindow, HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&hd));
    return hd.cxy;
}

LRESULT SetColumnWidth(TreeListState& s, uint32_t c, int width) {
    if (!s.HeaderWindow || c >= s.ColumnCount) return 0;
    LockGuard lock(s);
    // The width is passed on as given; the minimum and TLX_KEEPTOTAL steps of TrackDivider are not
    // run here.
    const LRESULT result = GiveColumnWidthNow(s, c, width);
    RelayoutColumns(s, 0);
    return result;
}

LRESULT GetColumnInfo(const TreeListState& s, ULONG_PTR index, TLCOLINFOW& r) {
    if (!s.HeaderWindow) return 0;
    HDITEMW hd = {};
    hd.mask = HeaderMaskOf(r.mask);
    if (r.mask & TLCI_TEXT) {
        hd.pszText = r.pszText;
        hd.cchTextMax = r.cchTextMax;
    }
    const LRESULT result = ::SendMessageW(s.HeaderWindow, HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&hd));
    if (!result) return 0;
    // Tells the caller which fields were answered; other requested bits are cleared.
    r.mask &= TLCI_FORMAT | TLCI_IMAGE | TLCI_WIDTH | TLCI_TEXT;
    if (r.mask & TLCI_FORMAT) {
        r.fmt = hd.fmt;
        // The bar and callback-text flags are held in the column record, not in the header, and
        // are merged into the format here.
        if (index < s.ColumnCount && s.Columns[index].Bar) r.fmt |= TLCF_BAR;
        if (index < s.ColumnCount && s.Columns[index].CallbackText) r.fmt |= TLCF_CALLBACKTEXT;
    }
    if (r.mask & TLCI_IMAGE) r.iImage = hd.iImage;
    if (r.mask & TLCI_WIDTH) r.cx = hd.cxy;
    if (r.mask & TLCI_TEXT) {
        // The header may answer with a pointer to its own text instead of filling the buffer, so
        // the pointer is copied back.
        r.pszText = hd.pszText;
        r.cchTextMax = hd.cchTextMax;
    }
    return result;
}

LRESULT SetColumnInfo(TreeListState& s, uint32_t c, const TLCOLINFOW& r) {
    if (!s.HeaderWindow || c >= s.ColumnCount) return 0;
    HDITEMW hd = {};
    hd.mask = HeaderMaskOf(r.mask);
    // These two bits belong to the control and must not reach the header as format bits.
    hd.fmt = r.fmt & ~(TLCF_BAR | TLCF_CALLBACKTEXT);
    hd.iImage = r.iImage;
    hd.cxy = r.cx;
    hd.pszText = r.pszText;
    hd.cchTextMax = r.cchTextMax;
    LRESULT result = 1;
    // A call that sets only the fixed-width or marked flag has nothing for the header and succeeds
    // with 1. If the header refuses its part, the column record stays unchanged.
    if (hd.mask) {
        result = ::SendMessageW(s.HeaderWindow, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&hd));
        if (!result) return 0;
    }
    LockGuard lock(s);
    if (r.mask & TLCI_WIDTH) {
        // The header has this width already; this call brings the column record into line with it.
        GiveColumnWidthNow(s, c, r.cx);
        RelayoutColumns(s, 0);
    }
    TreeListColumn& column = s.Columns[c];
    if ((r.mask & TLCI_FORMAT) && column.Bar != ((r.fmt & TLCF_BAR) ? 1 : 0)) {
        column.Bar = (r.fmt & TLCF_BAR) ? 1 : 0;
        RepaintColumn(s, c);
    }
    // Governed by its own mask bit, so a change of format alone leaves the flag as it was.
    if (r.mask & TLCI_FIXEDWIDTH) column.FixedWidth = (r.fmt & TLCF_FIXEDWIDTH) ? 1 : 0;
    if (r.mask & TLCI_MARKED) {
        const BYTE marked = (r.fmt & TLCF_MARKED) ? 1 : 0;
        // Only a real change may move MarkedColumnCount: marking the same column twice must count
        // once, or the count would drift from the flags.
        if (marked != column.Marked) {
            column.Marked = marked;
            if (marked) ++s.MarkedColumnCount;
            else --s.MarkedColumnCount;
            RepaintColumn(s, c);
        }
    }
    return result;
}
