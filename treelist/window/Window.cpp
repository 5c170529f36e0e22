// The window itself: creation and destruction of the state record, styles,
// focus, enabling and the general window messages.
#include "Accessibility.h"
#include "ChildWindows.h"
#include "Columns.h"
#include "Dpi.h"
#include "Editing.h"
#include "Handlers.h"
#include "Header.h"
#include "Memory.h"
#include "Tables.h"
#include "Notify.h"
#include "Items.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"
#include "ToolTips.h"
#include "Visuals.h"

#include <algorithm>

namespace {

// Either style is enough for root lines, but only together with TVS_LINESATROOT.
constexpr DWORD kRootLineStyles = TVS_HASBUTTONS | TVS_HASLINES;

// Buttons plus TVS_LINESATROOT gives 1. TVS_LINESATROOT alone gives 0, and so do lines without it.
BYTE ComputeRootLines(DWORD style) {
    return (style & kRootLineStyles) && (style & TVS_LINESATROOT) ? 1 : 0;
}

void DestroyImageList(HIMAGELIST& list) {
    // The value 1 marks check boxes drawn with the theme; it is no list.
    if (list && list != reinterpret_cast<HIMAGELIST>(1)) ImageList_Destroy(list);
    list = nullptr;
}

// The handle is taken by reference, so the record's own field becomes null and a second call does
// nothing. The field still holds the handle while DestroyWindow runs.
void DestroyChild(HWND& window) {
    if (window) ::DestroyWindow(window);
    window = nullptr;
}

void CloseTheme(HTHEME& theme) {
    if (theme) TreeListCloseTheme(theme);
    theme = nullptr;
}

}  // namespace

// Builds the record in dependency order and returns -1 on failure, which makes window creation
// fail. The record is attached to the window only after its tables exist, so both failure paths
// free it while nothing else can reach it.
LRESULT CreateTreeList(HWND hwnd) {
    auto* s = static_cast<TreeListState*>(TlAllocZero(sizeof(TreeListState)));
    if (!s) return -1;
    if (!CreateTables(*s)) {
        TlFree(s);
        return -1;
    }
    AcquireTreeListVisuals();
    SetStateOf(hwnd, s);
    s->Window = hwnd;
    // Must come before the Scaled calls below, which take the DPI from the record. The allocation
    // is zeroed, so until here Dpi is 0.
    s->Dpi = WindowDpi(hwnd);
    s->Indent = Scaled(*s, kDefaultIndent);
    s->LineOffset = Scaled(*s, kLineOffset);
    s->ExpandedImageOffset = 1;
    s->Style = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE));
    s->Enabled = ::IsWindowEnabled(hwnd) ? 1 : 0;
    s->RootLines = ComputeRootLines(s->Style);
    MatchFontsToDpi(*s);
    UpdateFontMetrics(*s);
    RecomputeItemHeight(*s);
    RecomputeColors(*s);
    UpdateVScroll(*s);
    s->TreeTheme = TreeListOpenTheme(hwnd, L"TREEVIEW");
    s->Themed = s->TreeTheme ? 1 : 0;
    if (HasStyle(*s, TVS_CHECKBOXES)) GenerateCheckBoxImages(*s, TVSIL_STATE);
    if (!HasStyle(*s, TVS_NOTOOLTIPS)) CreateToolTip(*s);
    return 0;
}

// Releases what the record owns but leaves the record attached to the window. OnNcDestroy detaches
// it later, so messages sent by the child windows being destroyed here still find a state.
TREELIST_HANDLER(OnDestroy) {
    DeleteAllItems(s);
    if (s.StateImages == reinterpret_cast<HIMAGELIST>(1)) s.StateImages = nullptr;
    if (s.CheckImages == reinterpret_cast<HIMAGELIST>(1)) s.CheckImages = nullptr;
    DestroyChild(s.Edit.Window);
    DestroyChild(s.HeaderWindow);
    // Only the tooltip the control made: one given with TVM_SETTOOLTIPS
    // belongs to the caller.
    ::KillTimer(s.Window, kToolTipTimer);
    DestroyChild(s.ToolTip.Own);
    s.ToolTip.Window = nullptr;
    // With shared lists only the state and check lists flagged as the control's own are destroyed.
    // The other handles are just forgotten, since their owner may still use them.
    if (HasExStyle(s, TLX_SHAREDLISTS)) {
        if (s.OwnStateImages) DestroyImageList(s.StateImages);
        if (s.OwnCheckImages) DestroyImageList(s.CheckImages);
        s.StateImages = s.CheckImages = s.NormalImages = s.SubItemImages = nullptr;
    } else {
        // Both fields may hold the same handle. It is then destroyed once, through NormalImages,
        // and the stale copy in SubItemImages is cleared afterwards.
        if (s.SubItemImages != s.NormalImages) DestroyImageList(s.SubItemImages);
        DestroyImageList(s.StateImages);
        DestroyImageList(s.CheckImages);
        DestroyImageList(s.NormalImages);
        s.SubItemImages = nullptr;
    }
    CloseTheme(s.ButtonTheme);
    CloseTheme(s.TreeTheme);
    for (uint32_t c = 1; c < s.ColumnCount; ++c) FreeColumnTable(s, c);
    s.ColumnCount = 0;
    return 0;
}

TREELIST_HANDLER(OnNcDestroy) {
    // The record is freed by the window procedure once no message runs on it.
    SetStateOf(s.Window, nullptr);
    // Lets a handler still on the stack notice that the window went away during a call it made;
    // OnDpiChanged tests this after ending an edit.
    s.Detached = 1;
    DisconnectAccessible(s);
    return 0;
}

TREELIST_HANDLER(OnFocus) {
    const BYTE focus = msg == WM_SETFOCUS ? 1 : 0;
    if (focus == s.HasFocus) return 0;
    s.HasFocus = focus;
    // With several items selected all rows are repainted. With one, the marked row or just the
    // selected cell is enough.
    if (s.SelectedCount > 1) {
        RepaintRows(s);
    } else if (s.SelectedItem) {
        if (HasExStyle(s, TLX_ROWMARK)) RepaintRow(s, s.SelectedItem);
        else RepaintCell(s, s.SelectedItem, s.SelectedColumn);
    }
    NMHDR nm = {};
    SendNotify(s, focus ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
    return 0;
}

TREELIST_HANDLER(OnEnable) {
    const BYTE enable = wParam ? 1 : 0;
    if (enable == s.Enabled) return 0;
    // Rewriting the style makes WM_STYLECHANGED update Enabled and repaint.
    const DWORD current = static_cast<DWORD>(::GetWindowLongW(s.Window, GWL_STYLE));
    // Reached only when the enabled state really changes, so the new bit is the opposite of the
    // one in the cached style.
    const DWORD disabled = (s.Style & WS_DISABLED) ? 0 : WS_DISABLED;
    // The high word comes from the window and the low word, with the tree-view styles, from the
    // cache. Disabling with a cached style of 0x50000007 writes 0x58000007, and OnStyleChanged
    // then sees WS_DISABLED as the changed bit.
    const DWORD style = (current & 0xFFFF0000 & ~WS_DISABLED) | disabled | (s.Style & 0xFFFF);
    ::SetWindowLongW(s.Window, GWL_STYLE, static_cast<LONG>(style));
    return 0;
}

// Passes the drawing request up to the parent with this control's own ID in place of the received
// one, and returns the parent's answer.
TREELIST_HANDLER(OnDrawItem) {
    if (wParam != 1) return 0;
    const WPARAM id = static_cast<WPARAM>(::GetWindowLongPtrW(s.Window, GWLP_ID));
    return ::SendMessageW(::GetParent(s.Window), WM_DRAWITEM, id, lParam);
}

TREELIST_HANDLER(OnStyleChanged) {
    if (static_cast<int>(wParam) != GWL_STYLE || !lParam) return 0;
    const DWORD oldStyle = s.Style;
    s.Style = reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew;
    // XOR leaves just the bits that changed: 0x5 to 0x6 gives 0x3. Each block below acts on its
    // own bits, so one call may run several of them.
    const DWORD d = oldStyle ^ s.Style;
    if (d & (TVS_CHECKBOXES | TVS_NONEVENHEIGHT)) {
        if (HasStyle(s, TVS_CHECKBOXES)) {
            // An existing state list is kept; check box images are generated only when there is
            // none.
            if (!s.StateImages) GenerateCheckBoxImages(s, TVSIL_STATE);
        } else if (s.OwnStateImages) {
            DestroyImageList(s.StateImages);
            s.OwnStateImages = 0;
        }
        RecomputeItemHeight(s);
        UpdateVScroll(s);
    }
    if (d & (TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_RTLREADING | TVS_CHECKBOXES |
             TVS_TRACKSELECT)) {
        s.RootLines = ComputeRootLines(s.Style);
        RepaintRows(s);
    }
    if (d & TVS_NOTOOLTIPS) {
        if (HasStyle(s, TVS_NOTOOLTIPS)) UpdateToolTip(s, 0, 0);
        else CreateToolTip(s);
    }
    if (d & TVS_NOSCROLL) {
        // Both cached maxima are overwritten first, so that the updates below do not compare
        // against values from before the style change.
        s.HScrollMaxCache = s.VScrollMaxCache = kStaleScrollCache;
        UpdateHScroll(s);
        UpdateVScroll(s);
    }
    if (d & WS_DISABLED) {
        s.Enabled = HasStyle(s, WS_DISABLED) ? 0 : 1;
        RepaintRows(s);
    }
    return 0;
}

TREELIST_HANDLER(OnGetUnicodeFormat) {
    return 1;
}

TREELIST_HANDLER(OnGetIndent) {
    return s.Indent;
}

TREELIST_HANDLER(OnSetIndent) {
    // The limits are scaled to the current DPI like the indent itself. A negative wParam ends up
    // at the minimum.
    const int indent = std::clamp(static_cast<int>(wParam), Scaled(s, kMinIndent), Scaled(s, kMaxIndent));
    if (indent == s.Indent) return indent;
    LockGuard lock(s);
    const int previous = s.Indent;
    s.Indent = indent;
    RepaintRows(s);
    return previous;
}

TREELIST_HANDLER(OnSetExtendedStyle) {
    // A zero mask means all bits are replaced. Otherwise bits outside the mask survive: old 0x5,
    // mask 0x3 and lParam 0x2 give 0x6.
    const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
    const DWORD oldStyle = s.ExStyle;
    const DWORD newStyle = (oldStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
    if (newStyle == oldStyle) return newStyle;
    LockGuard lock(s);
    s.ExStyle = newStyle;
    const DWORD d = oldStyle ^ newStyle;
    if (d & TLX_NOHSCROLL) {
        s.HScrollMaxCache = kStaleScrollCache;
        UpdateHScroll(s);
    }
    // The grey look matters only while the control is disabled, so an enabled one is not repainted
    // for it.
    if ((d & TLX_GREYDISABLED) && !s.Enabled) RepaintRows(s);
    if (d & TLX_GRID) {
        RecomputeItemHeight(s);
        UpdateVScroll(s);
    }
    if (d & (TLX_INDENTFILL | TLX_ALTROWS | TLX_CELLSELECT | TLX_ROWMARK | TVS_EX_MULTISELECT)) RepaintRows(s);
    if ((d & TLX_CELLSELECT) && !HasExStyle(s, TLX_CELLSELECT)) SelectCell(s, s.SelectedItem, 0, 0);
    if ((d & TLX_NOHEADER) && s.HeaderWindow) {
        // The height is recomputed before the header is moved, and the rows are repainted last
        // because their area shifts with it.
        s.HeaderHeight = HeaderHeightFor(s);
        MoveHeader(s);
        RepaintRows(s);
    }
    return s.ExStyle;
}

TREELIST_HANDLER(OnGetExtendedStyle) {
    return s.ExStyle;
}

TREELIST_HANDLER(OnDpiChanged) {
    // A top-level window is told the new DPI; a child asks for it.
    const UINT dpi = msg == WM_DPICHANGED ? HIWORD(wParam) : WindowDpi(s.Window);
    // Zero is refused because this value becomes the divisor at the next DPI change.
    if (dpi == 0 || dpi == s.Dpi) return 0;
    if (s.Edit.Item) {
        // The editor was placed and given its font for the old DPI: the
        // edit ends as on a loss of focus, keeping what was typed.
        EndEdit(s, 1);
        // Ending the edit can run code outside this handler that destroys the window. Detached is
        // then set and nothing more may be done to the control.
        if (s.Detached) return 0;
    }
    // Kept before Dpi is overwritten, since the rescaling steps need both values.
    const UINT oldDpi = s.Dpi;
    s.Dpi = dpi;
    HideToolTip(s);
    RescaleVisuals(s, oldDpi);
    RescaleColumns(s, oldDpi);
    // Keeps the scroll position in proportion: 100 pixels at 96 DPI become 150 at 144.
    s.ScrollX = ::MulDiv(s.ScrollX, static_cast<int>(dpi), static_cast<int>(oldDpi));
    s.TreeWidth = ::MulDiv(s.TreeWidth, static_cast<int>(dpi), static_cast<int>(oldDpi));
    RescaleHeader(s);
    s.HScrollMaxCache = s.VScrollMaxCache = kStaleScrollCache;
    UpdateHScroll(s);
    UpdateVScroll(s);
    ::InvalidateRect(s.Window, nullptr, FALSE);
    return 0;
}
