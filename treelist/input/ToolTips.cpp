// Tooltips. The control keeps one tracking tooltip and places it itself,
// exactly over the visible text of the item or cell under the mouse, when
// that text is cut off by its column or the window's right edge, or holds
// more lines than the row shows. The parent may supply tips of its own,
// shown at once or after a delay. A timer re-checks where the mouse is, so
// a tip the mouse has left goes even when no mouse message comes.
#include "ToolTips.h"

#include "ChildWindows.h"
#include "Dpi.h"
#include "Layout.h"
#include "Memory.h"
#include "Mouse.h"
#include "Notify.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr UINT kToolTipId = 2;                 // the tooltip's control id
constexpr int kMaxTipWidth = 10000;            // wide enough for any line; line feeds break lines
constexpr UINT kShownInterval = 1500;          // re-check of a shown tip, ms
constexpr UINT kDelayTick = 500;               // one tick of a delayed tip, ms
constexpr int kCutSlack = 4;                   // a text part wider than the text by more (at 96 DPI) shows it whole
constexpr UINT kTipItemMask = TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
constexpr size_t kTextSpare = 4;               // code units allocated beyond the capacity
constexpr size_t kInfoTipLength = 1023;        // code units of an info tip

// The one tool: the whole control, its text asked for with TTN_GETDISPINFOW.
TOOLINFOW ControlTool(const TreeListState& s) {
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = s.Window;
    ti.uId = reinterpret_cast<UINT_PTR>(s.Window);
    return ti;
}

HFONT TipFont(const TreeListState& s, bool bold) { return bold && s.BoldFont ? s.BoldFont : s.Font; }

// The tooltip's own procedure: mouse messages act on the control beneath
// (a double click on a tip acts on its cell), and the tip never keeps the
// focus.
LRESULT CALLBACK ToolTipProc(HWND tip, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<TreeListState*>(::GetWindowLongPtrW(tip, GWLP_USERDATA));
    if (!s || !s->ToolTip.PrevProc) return ::DefWindowProcW(tip, msg, wParam, lParam);
    if (msg == WM_SETFOCUS) {
        if (wParam) ::SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL) {
        // The wheel messages carry screen coordinates already.
        if (msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ClientToScreen(tip, &pt);
            ::ScreenToClient(s->Window, &pt);
            lParam = MAKELPARAM(pt.x, pt.y);
        }
        return ::SendMessageW(s->Window, msg, wParam, lParam);
    }
    return ::CallWindowProcW(s->ToolTip.PrevProc, tip, msg, wParam, lParam);
}

// Replaces the text buffer by one for at least `needed` code units; the
// old text is lost. False, with the old buffer kept, without memory.
bool GrowTipText(TreeListState& s, size_t needed) {
    const size_t capacity = (needed + 255) & ~size_t{255};
    auto* buffer = static_cast<WCHAR*>(TlAlloc((capacity + kTextSpare) * sizeof(WCHAR)));
    if (!buffer) return false;
    TlFree(s.ToolTip.Text);
    s.ToolTip.Text = buffer;
    s.ToolTip.TextCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool StoreTipText(TreeListState& s, LPCWSTR text, size_t length) {
    const size_t needed = length + 1;
    if (needed >= s.ToolTip.TextCapacity && !GrowTipText(s, needed)) return false;
    std::memcpy(s.ToolTip.Text, text, length * sizeof(WCHAR));
    s.ToolTip.Text[length] = 0;
    return true;
}

// Shows the stored text at (X, Y). The tooltip asks for the text while
// being activated; deactivating first makes it ask again. Item stays as it
// is: a tip shown at the end of its delay keeps its cell, so that the
// timer still hides it once the mouse leaves.
void ShowTip(TreeListState& s) {
    const HWND tip = s.ToolTip.Window;
    if (!tip) return;
    TOOLINFOW ti = ControlTool(s);
    const bool active = s.ToolTip.Item != 0;
    const LPARAM position = MAKELPARAM(s.ToolTip.X, s.ToolTip.Y);
    LockRelease unlocked(s);
    if (active) ::SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    ::SendMessageW(tip, TTM_TRACKPOSITION, 0, position);
    ::SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

// Shows the stored text now for cell (n, column) and re-checks it every
// 1.5 seconds.
void ShowTipNow(TreeListState& s, uint32_t n, uint32_t column) {
    ShowTip(s);
    s.ToolTip.Item = n;
    s.ToolTip.Column = column;
    s.ToolTip.Delay = 0;
    ::SetTimer(s.Window, kToolTipTimer, kShownInterval, nullptr);
}

void SetTipPosition(TreeListState& s, POINT client) {
    ::ClientToScreen(s.Window, &client);
    s.ToolTip.X = client.x;
    s.ToolTip.Y = client.y;
}

// The text part of (n, c) as TVM_GETITEMRECT gives it, its right edge
// limited to the client area; `textWidth` the layout's width of a stored
// text. False for a bad item or column.
bool TextPart(TreeListState& s, uint32_t n, uint32_t c, RECT& r, int& textWidth) {
    if (!TextPartRect(s, n, c, r, &textWidth)) return false;
    r.right = std::min<LONG>(r.right, s.ClientWidth);
    r.left = std::min(r.left, r.right);
    return true;
}

// The text of (n, c): the stored one, or the parent's callback text. False
// when the item or cell is gone (also after asking the parent).
struct TipSource {
    LPCWSTR text;
    size_t length;
    bool callback;
};

bool ReadTipText(TreeListState& s, uint32_t n, uint32_t c, TipSource& out) {
    const WCHAR* text;
    size_t length;
    BYTE callbacks;
    if (c == 0) {
        const TreeListItem* item = ItemOf(s, n);
        if (!item) return false;
        text = item->Text;
        length = item->TextLength;
        callbacks = item->Callbacks;
    } else {
        const CellView cell = ViewCell(s, n, c);
        if (!cell) return false;
        text = cell.Text();
        length = cell.TextLength();
        callbacks = cell.Callbacks();
    }
    out = {text ? text : L"", text ? length : 0, false};
    if (text || !(callbacks & kCallbackText)) return true;
    DispInfo info = {};
    if (!RequestDispInfo(s, n, c, TVIF_TEXT, false, &info)) return false;
    out = {info.text, static_cast<size_t>(info.textLength), true};
    return true;
}

bool IsBold(const TreeListState& s, uint32_t n, uint32_t c) {
    if (c == 0) {
        const TreeListItem* item = ItemOf(s, n);
        return item && (item->State & TVIS_BOLD);
    }
    return (ViewCell(s, n, c).State() & TVIS_BOLD) != 0;
}

// The control's own tip for (n, c): the whole text over the visible one,
// when the text part is too narrow for it or the text has several lines.
void OwnTip(TreeListState& s, uint32_t n, uint32_t c) {
    TipSource source;
    if (!ReadTipText(s, n, c, source) || source.length == 0) {
        HideToolTip(s);
        return;
    }
    RECT r;
    int width;
    if (!TextPart(s, n, c, r, width)) {
        HideToolTip(s);
        return;
    }
    const bool bold = IsBold(s, n, c);
    // A callback text is not cached; asking for it forgot the width.
    if (source.callback) width = MeasureTextWidth(s, source.text, static_cast<int>(source.length), bold);
    // The row shows one line: a text of several lines is never shown whole.
    const bool lines = std::wmemchr(source.text, L'\n', source.length) != nullptr;
    const bool cut = r.right - r.left <= width + Scaled(s, kCutSlack);
    if ((!cut && !lines) || !StoreTipText(s, source.text, source.length)) {
        HideToolTip(s);
        return;
    }
    s.ToolTip.Font = TipFont(s, bold);
    SetTipPosition(s, {r.left, r.top});
    ShowTipNow(s, n, c);
}

// The parent's answer to TLN_GETTOOLTIP: its text at its place, at once or
// after its delay.
void ParentTip(TreeListState& s, uint32_t n, const NMTREEVIEWW& nm) {
    const TreeListItem* item = ItemOf(s, n);
    const LPCWSTR text = nm.itemNew.pszText;
    if (!item || !text || !*text || !StoreTipText(s, text, std::wcslen(text))) {
        HideToolTip(s);
        return;
    }
    s.ToolTip.Font = TipFont(s, (item->State & TVIS_BOLD) != 0);
    SetTipPosition(s, nm.ptDrag);
    // A column that does not exist counts as the tree column.
    auto column = static_cast<uint32_t>(nm.itemNew.cChildren);
    if (column >= s.ColumnCount) column = 0;
    if ((nm.itemNew.mask & TLIF_TIPDELAY) && nm.itemNew.lParam > 0) {
        // A tip still shown for another cell would stand there meanwhile.
        HideToolTip(s);
        const auto ms = static_cast<unsigned long long>(nm.itemNew.lParam);
        s.ToolTip.Delay = static_cast<DWORD>((ms + kDelayTick - 1) / kDelayTick);
        s.ToolTip.Item = n;
        s.ToolTip.Column = column;
        ::SetTimer(s.Window, kToolTipTimer, kDelayTick, nullptr);
        return;
    }
    ShowTipNow(s, n, column);
}

// Asks the parent for a tip of (n, c); true when it answered with one
// (then handled), false to go on with the control's own rule.
bool AskParent(TreeListState& s, uint32_t n, uint32_t c) {
    RECT r;
    int width;
    if (!TextPart(s, n, c, r, width)) return false;
    const TreeListItem* item = ItemOf(s, n);
    WCHAR empty[1] = {0};
    NMTREEVIEWW nm = {};
    nm.itemNew.mask = kTipItemMask;
    nm.itemNew.hItem = ItemHandle(n);
    nm.itemNew.stateMask = 0xFFFFFFFF;
    nm.itemNew.cChildren = static_cast<int>(c);
    nm.itemNew.lParam = item->Param;
    if (c == 0) {
        nm.itemNew.state = item->State;
        nm.itemNew.pszText = item->Text;
        nm.itemNew.cchTextMax = item->TextLength;
    } else if (const TreeListSubItem* cell = CellOf(s, n, c)) {
        nm.itemNew.state = cell->State;
        nm.itemNew.pszText = cell->Text ? cell->Text : empty;
        nm.itemNew.cchTextMax = cell->TextLength;
    } else {
        nm.itemNew.pszText = empty;
    }
    nm.ptDrag = {r.left, r.top};
    if (!SendNotify(s, TLN_GETTOOLTIP, &nm.hdr)) return false;
    ParentTip(s, n, nm);
    return true;
}

// TVS_INFOTIP: the tree column's tip shows the item's whole text wherever
// it is cut or not; the parent may change that text (TVN_GETINFOTIPW)
// before it is shown.
void InfoTip(TreeListState& s, uint32_t n) {
    TipSource source;
    if (!ReadTipText(s, n, 0, source)) {
        HideToolTip(s);
        return;
    }
    // The parent writes into a buffer of its own: a message it sends
    // meanwhile may replace the control's tip buffer.
    WCHAR buffer[kInfoTipLength + 1];
    const size_t length = std::min(source.length, kInfoTipLength);
    std::wmemcpy(buffer, source.text, length);
    buffer[length] = 0;
    NMTVGETINFOTIPW nm = {};
    nm.pszText = buffer;
    nm.cchTextMax = static_cast<int>(kInfoTipLength + 1);
    nm.hItem = ItemHandle(n);
    nm.lParam = ItemOf(s, n)->Param;
    SendNotify(s, TVN_GETINFOTIPW, &nm.hdr);
    buffer[kInfoTipLength] = 0;
    RECT r;
    int width;
    if (!buffer[0] || !TextPart(s, n, 0, r, width) || !StoreTipText(s, buffer, std::wcslen(buffer))) {
        HideToolTip(s);
        return;
    }
    s.ToolTip.Font = TipFont(s, IsBold(s, n, 0));
    SetTipPosition(s, {r.left, r.top});
    ShowTipNow(s, n, 0);
}

// What lies under the cursor now.
HitResult CursorHit(TreeListState& s) {
    POINT pt;
    if (!::GetCursorPos(&pt) || !::ScreenToClient(s.Window, &pt)) return {0, 0};
    return HitTest(s, pt.x, pt.y);
}

// Whether a hit lies on the tip's own cell.
bool OnTipCell(const TreeListState& s, const HitResult& hit) {
    if (!hit.item || hit.item != s.ToolTip.Item) return false;
    if (hit.flags & kHitItemMask) return s.ToolTip.Column == 0;
    return (hit.flags & kHitCellMask) && (hit.flags >> 24) == s.ToolTip.Column;
}

}  // namespace

void CreateToolTip(TreeListState& s) {
    if (s.ToolTip.Window) return;
    // One handed over with TVM_SETTOOLTIPS(0) and then wanted again.
    if (s.ToolTip.Own) {
        s.ToolTip.Window = s.ToolTip.Own;
        return;
    }
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.Window, GWLP_HINSTANCE));
    LockRelease unlocked(s);
    const HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, s.Window, nullptr, instance, nullptr);
    if (!tip) return;
    TOOLINFOW ti = ControlTool(s);
    ti.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    ::GetClientRect(s.Window, &ti.rect);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    ::SetWindowLongPtrW(tip, GWLP_ID, kToolTipId);
    ::SetWindowLongPtrW(tip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    s.ToolTip.PrevProc =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolTipProc)));
    s.ToolTip.Window = s.ToolTip.Own = tip;
}

void UpdateToolTip(TreeListState& s, uint32_t item, UINT flags) {
    const uint32_t column = flags >> 24;
    if (!item || (s.Edit.Item && item == s.Edit.Item && column == s.Edit.Column)) {
        HideToolTip(s);
        return;
    }
    uint32_t c;
    if (flags & kHitItemMask) c = 0;
    else if (flags & kHitCellMask) c = column;
    else {
        HideToolTip(s);
        return;
    }
    if (s.ToolTip.Item == item && s.ToolTip.Column == c) return;
    if (HasExStyle(s, TLX_PARENTTIPS)) {
        if (AskParent(s, item, c)) return;
        if (!ItemOf(s, item)) {
            HideToolTip(s);
            return;
        }
    } else if (c == 0 && HasStyle(s, TVS_INFOTIP)) {
        InfoTip(s, item);
        return;
    }
    OwnTip(s, item, c);
}

LRESULT ToolTipDispInfo(TreeListState& s, NMTTDISPINFOW& info) {
    info.lpszText = s.ToolTip.Text;
    info.hinst = nullptr;
    if (s.ToolTip.Window) {
        ::SendMessageW(s.ToolTip.Window, WM_SETFONT, reinterpret_cast<WPARAM>(s.ToolTip.Font), FALSE);
    }
    return 0;
}

HWND SetToolTips(TreeListState& s, HWND window) {
    // A tip shown in the window handed out could not be hidden any more.
    HideToolTip(s);
    const HWND previous = s.ToolTip.Window;
    s.ToolTip.Window = window;
    return previous;
}


void ToolTipTimer(TreeListState& s, UINT_PTR id) {
    if (id != kToolTipTimer || !s.ToolTip.Item || !s.Lock.TryAcquire()) return;
    if (s.ToolTip.Delay > 0) {
        if (--s.ToolTip.Delay == 0) {
            const HitResult hit = CursorHit(s);
            // The tip keeps its cell: the timer hides it once the mouse leaves.
            if (OnTipCell(s, hit)) ShowTip(s);
            else UpdateToolTip(s, hit.item, hit.flags);
        }
    } else {
        const HitResult hit = CursorHit(s);
        UpdateToolTip(s, hit.item, hit.flags);
    }
    s.Lock.Release();
}
