// The window class "TreeList": registration, the window procedure and the
// message table that routes every message to its handler.
#include "Dpi.h"
#include "Handlers.h"
#include "Record.h"

#include <algorithm>
#include <iterator>

namespace {

// Whether the window procedure takes the lock around a handler.
enum class LockRule : uint8_t {
    None,        // reads single fields without the lock
    Take,        // the handler runs with the lock held
    Handler,     // the handler checks first, then takes the lock itself
};

using Handler = LRESULT (*)(TreeListState&, UINT, WPARAM, LPARAM);

// One entry of the routing table. The range is inclusive at both ends, and a single message has
// first equal to last. The handler is passed the message number, so one function can serve several
// rows or a whole family and still tell the messages apart.
struct MessageRow {
    UINT first;   // message number (first of a family)
    UINT last;    // last message number of the family
    LockRule lock;
    Handler handler;
};

constexpr MessageRow Row(UINT msg, LockRule lock, Handler handler) { return {msg, msg, lock, handler}; }
// Every number between first and last reaches the handler, named in the table or not. WM_CUT to
// WM_PASTE spans 0x300 to 0x302 and so takes in WM_COPY (0x301). Use it only where the handler
// accepts the whole range.
constexpr MessageRow Rows(UINT first, UINT last, LockRule lock, Handler handler) {
    return {first, last, lock, handler};
}

// Every message the control answers, in ascending order; the rest goes to
// DefWindowProcW.
constexpr MessageRow kMessageTable[] = {
    Row(WM_DESTROY, LockRule::Take, OnDestroy),
    Row(WM_SIZE, LockRule::Take, OnSize),
    Rows(WM_SETFOCUS, WM_KILLFOCUS, LockRule::Take, OnFocus),
    Row(WM_ENABLE, LockRule::None, OnEnable),
    Row(WM_PAINT, LockRule::None, OnPaint),
    Row(WM_SYSCOLORCHANGE, LockRule::Take, OnSysColorChange),
    Row(WM_SHOWWINDOW, LockRule::None, OnShowWindow),
    Row(WM_DRAWITEM, LockRule::None, OnDrawItem),
    Row(WM_SETFONT, LockRule::Take, OnSetFont),
    Row(WM_GETOBJECT, LockRule::None, OnGetObject),
    Row(WM_NOTIFY, LockRule::None, OnNotify),
    Row(WM_CONTEXTMENU, LockRule::None, OnContextMenu),
    Row(WM_STYLECHANGED, LockRule::Take, OnStyleChanged),
    Row(WM_NCDESTROY, LockRule::Take, OnNcDestroy),
    Row(WM_GETDLGCODE, LockRule::None, OnGetDlgCode),
    Row(WM_KEYDOWN, LockRule::Take, OnKeyDown),
    Row(WM_KEYUP, LockRule::None, OnKeyUp),
    Row(WM_CHAR, LockRule::Take, OnChar),
    Row(WM_COMMAND, LockRule::None, OnCommand),
    Row(WM_TIMER, LockRule::None, OnTimer),
    Row(WM_HSCROLL, LockRule::None, OnHScroll),
    Row(WM_VSCROLL, LockRule::None, OnVScroll),
    Row(WM_MOUSEMOVE, LockRule::Handler, OnMouseMove),
    Row(WM_LBUTTONDOWN, LockRule::Take, OnButtonDown),
    Row(WM_LBUTTONUP, LockRule::None, OnLButtonUp),
    Row(WM_LBUTTONDBLCLK, LockRule::Take, OnButtonDown),
    Row(WM_RBUTTONDOWN, LockRule::Take, OnButtonDown),
    Row(WM_RBUTTONUP, LockRule::None, OnRButtonUp),
    Row(WM_RBUTTONDBLCLK, LockRule::Take, OnButtonDown),
    Row(WM_MOUSEWHEEL, LockRule::None, OnMouseWheel),
    Row(WM_DPICHANGED, LockRule::Take, OnDpiChanged),
    Row(kDpiChangedAfterParent, LockRule::Take, OnDpiChanged),
    Rows(WM_CUT, WM_PASTE, LockRule::None, OnClipboard),
    Row(WM_PRINTCLIENT, LockRule::Handler, OnPaint),
    Row(TVM_DELETEITEM, LockRule::Take, OnDeleteItem),
    Row(TVM_EXPAND, LockRule::Take, OnExpand),
    Row(TVM_GETITEMRECT, LockRule::Take, OnGetItemRect),
    Row(TVM_GETCOUNT, LockRule::None, OnGetCount),
    Row(TVM_GETINDENT, LockRule::None, OnGetIndent),
    Row(TVM_SETINDENT, LockRule::Handler, OnSetIndent),
    Row(TVM_GETIMAGELIST, LockRule::None, OnGetImageList),
    Row(TVM_SETIMAGELIST, LockRule::Take, OnSetImageList),
    Row(TVM_GETNEXTITEM, LockRule::Take, OnGetNextItem),
    Row(TVM_SELECTITEM, LockRule::Take, OnSelectItem),
    Row(TVM_GETEDITCONTROL, LockRule::None, OnGetEditControl),
    Row(TVM_GETVISIBLECOUNT, LockRule::None, OnGetVisibleCount),
    Row(TVM_HITTEST, LockRule::Take, OnHitTest),
    Row(TVM_CREATEDRAGIMAGE, LockRule::Take, OnCreateDragImage),
    Row(TVM_SORTCHILDREN, LockRule::Take, OnSortChildren),
    Row(TVM_ENSUREVISIBLE, LockRule::Take, OnEnsureVisible),
    Row(TVM_SORTCHILDRENCB, LockRule::Take, OnSortChildren),
    Row(TVM_ENDEDITLABELNOW, LockRule::Take, OnEndEditLabelNow),
    Row(TVM_SETTOOLTIPS, LockRule::Take, OnSetToolTips),
    Row(TVM_GETTOOLTIPS, LockRule::None, OnGetToolTips),
    Row(TVM_SETINSERTMARK, LockRule::Take, OnSetInsertMark),
    Row(TVM_SETITEMHEIGHT, LockRule::Handler, OnSetItemHeight),
    Row(TVM_GETITEMHEIGHT, LockRule::None, OnGetItemHeight),
    Rows(TVM_SETBKCOLOR, TVM_SETTEXTCOLOR, LockRule::Take, OnSetColor),
    Rows(TVM_GETBKCOLOR, TVM_GETTEXTCOLOR, LockRule::None, OnGetColor),
    Row(TVM_SETINSERTMARKCOLOR, LockRule::Take, OnSetColor),
    Row(TVM_GETINSERTMARKCOLOR, LockRule::None, OnGetColor),
    Row(TVM_GETITEMSTATE, LockRule::Take, OnGetItemState),
    Row(TVM_SETLINECOLOR, LockRule::Take, OnSetColor),
    Row(TVM_GETLINECOLOR, LockRule::None, OnGetColor),
    Row(TVM_SETEXTENDEDSTYLE, LockRule::Handler, OnSetExtendedStyle),
    Row(TVM_GETEXTENDEDSTYLE, LockRule::None, OnGetExtendedStyle),
    Row(TVM_INSERTITEMW, LockRule::Take, OnInsertItem),
    Row(TVM_GETITEMW, LockRule::Take, OnGetItem),
    Row(TVM_SETITEMW, LockRule::Take, OnSetItem),
    Row(TVM_GETISEARCHSTRINGW, LockRule::None, OnGetSearchString),
    Row(TVM_EDITLABELW, LockRule::Take, OnEditLabel),
    Row(TLM_MOVECARET, LockRule::Take, OnMoveCaret),
    Row(TLM_QUERYVISIBILITY, LockRule::Take, OnQueryVisibility),
    Row(TLM_EXPANDEDIMAGEOFFSET, LockRule::Handler, OnExpandedImageOffset),
    Row(TLM_MARKITEMS, LockRule::Take, OnMarkItems),
    Row(TLM_SEARCHITEMW, LockRule::Take, OnSearchItem),
    Row(TLM_GETPAGEROWS, LockRule::None, OnGetPageRows),
    Row(TLM_SETEDITPARAM, LockRule::Take, OnSetEditParam),
    Row(TLM_SETEDITMODE, LockRule::Take, OnSetEditMode),
    Row(TLM_SORTBYFUNCTION, LockRule::Take, OnSortChildren),
    Row(TLM_GETEXTRAPTR, LockRule::None, OnGetExtraPtr),
    Row(TLM_GETEXTRASIZE, LockRule::None, OnGetExtraSize),
    Row(TLM_SETEXTRASIZE, LockRule::Take, OnSetExtraSize),
    Row(TLM_GETCOLWIDTH, LockRule::None, OnGetColumnWidth),
    Row(TLM_SETCOLWIDTH, LockRule::Handler, OnSetColumnWidth),
    Row(TLM_GETCOLINFOW, LockRule::None, OnGetColumnInfo),
    Row(TLM_SETCOLINFOW, LockRule::Handler, OnSetColumnInfo),
    Row(TLM_ITEMTOROW, LockRule::Take, OnItemToRow),
    Row(TLM_GETROWTOTAL, LockRule::None, OnGetRowTotal),
    Row(TLM_ROWTOITEM, LockRule::Take, OnRowToItem),
    Row(TLM_GETCELLTEXTCOLOR, LockRule::Take, OnGetCellColor),
    Row(TLM_SETCELLTEXTCOLOR, LockRule::Take, OnSetCellColor),
    Row(TLM_GETCELLBKCOLOR, LockRule::Take, OnGetCellColor),
    Row(TLM_SETCELLBKCOLOR, LockRule::Take, OnSetCellColor),
    Row(TLM_SETDROPTARGET, LockRule::Take, OnSetDropTarget),
    Row(TLM_CHOOSECELL, LockRule::Take, OnChooseCell),
    Row(TLM_ADDCOLUMNW, LockRule::Take, OnAddColumn),
    Row(TLM_REMOVECOLUMN, LockRule::Take, OnRemoveColumn),
    Row(TLM_GETCOLTOTAL, LockRule::None, OnGetColumnCount),
    Row(TLM_GETHEADERWINDOW, LockRule::None, OnGetHeaderWindow),
    Row(TLM_SETITEMVIEW, LockRule::Take, OnSetItemView),
    Row(TLM_GETITEMVIEW, LockRule::Take, OnGetItemView),
    Row(TLM_FILTERITEMS, LockRule::Take, OnFilterItems),
    Row(CCM_GETUNICODEFORMAT, LockRule::None, OnGetUnicodeFormat),
};

// Checks both rules the search relies on: no range runs backwards, and each range starts above the
// end of the one before. Gaps are fine. Because the second test uses >=, duplicates fail as well:
// after a row ending at 0x302, another row starting at 0x302 is refused.
constexpr bool IsOrdered(const MessageRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].first > rows[i].last) return false;
        if (i > 0 && rows[i - 1].last >= rows[i].first) return false;
    }
    return true;
}
// Evaluated at compile time, so a row added in the wrong place, or two constants with the same
// value, stop the build instead of making some messages unreachable at run time.
static_assert(IsOrdered(kMessageTable, std::size(kMessageTable)),
              "the message table is searched by halving: keep it in ascending order");

// Returns the row whose range holds msg, or null when the message belongs to the default
// procedure.
const MessageRow* FindMessageRow(UINT msg) {
    const MessageRow* end = std::end(kMessageTable);
    // Comparing with last finds the first row that ends at or after msg. For WM_COPY (0x301) that
    // is the WM_CUT row, since 0x302 is not below 0x301.
    const MessageRow* row = std::lower_bound(std::begin(kMessageTable), end, msg,
                                             [](const MessageRow& r, UINT m) { return r.last < m; });
    // The row found may still begin above msg: WM_MOVE (3) lands on the WM_SIZE row (5), which is
    // a miss. A message above the whole table gives end, which must be tested before the row is
    // read.
    return (row != end && row->first <= msg) ? row : nullptr;
}

// Applies the row's lock rule around the handler. A message refused because of the lock yields 0
// and is not handed to DefWindowProcW, so its sender cannot tell the refusal from a handler's own
// 0.
LRESULT RunMessageRow(TreeListState& s, const MessageRow& row, UINT msg, WPARAM wp, LPARAM lp) {
    switch (row.lock) {
        // Runs even while an outer call on this control holds the lock, so a handler listed with
        // this rule must cope with a change that is half done.
        case LockRule::None:
            return row.handler(s, msg, wp, lp);
        case LockRule::Handler:
            // Only a test: the lock is still free when the handler starts, and taking it is left
            // to the handler.
            if (s.Lock.Held) return 0;
            return row.handler(s, msg, wp, lp);
        case LockRule::Take:
            break;
    }
    // A message sent back to the control while a locked handler is running ends here, which keeps
    // two such handlers from nesting on one record.
    if (!s.Lock.TryAcquire()) return 0;
    const LRESULT result = row.handler(s, msg, wp, lp);
    s.Lock.Release();
    return result;
}

// The window last asked about on this thread and its record. Reading a
// window's extra bytes is a system call on some systems, and a caller that
// fills the control sends one window hundreds of thousands of messages in a
// row. Every change of the extra bytes goes through SetStateOf, on the
// window's own thread, which keeps this in step.
thread_local HWND t_lastWindow = nullptr;
// Null is a valid remembered answer: it means that t_lastWindow has no record.
thread_local TreeListState* t_lastState = nullptr;

// Looks the record up again only when the window differs from the previous one, so messages
// alternating between two controls read it each time. The test is on the handle and not on the
// record, so a missing record is remembered too.
TreeListState* CachedStateOf(HWND hwnd) {
    if (hwnd != t_lastWindow) {
        t_lastState = StateOf(hwnd);
        t_lastWindow = hwnd;
    }
    return t_lastState;
}

// Finds the record, then the row, then runs the handler between EnterRecord and LeaveRecord.
// Messages without a row leave before EnterRecord, so the two calls stay paired.
LRESULT CALLBACK TreeListWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TreeListState* s = CachedStateOf(hwnd);
    // Without a record only WM_CREATE gets special treatment, and its result decides whether the
    // window creation goes on. Messages that come earlier, such as WM_NCCREATE, or after the
    // record is detached take the default path.
    if (!s) return msg == WM_CREATE ? CreateTreeList(hwnd) : ::DefWindowProcW(hwnd, msg, wp, lp);
    const MessageRow* row = FindMessageRow(msg);
    if (!row) return ::DefWindowProcW(hwnd, msg, wp, lp);
    EnterRecord(*s);
    const LRESULT result = RunMessageRow(*s, *row, msg, wp, lp);
    // Uses the pointer fetched at the start: if the handler detached the record with SetStateOf, a
    // new lookup would give null here. The record is not touched after this call.
    LeaveRecord(s);
    return result;
}

// Set only after a successful registration, so a failed attempt can be repeated.
bool g_classRegistered = false;

}  // namespace

// Index 0 is the slot that cbWndExtra reserves at registration.
void SetStateOf(HWND hwnd, TreeListState* s) {
    ::SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    // Messages before WM_CREATE have already cached null for this window. Without this update the
    // new record would stay unseen until another window's message replaced the entry, and a
    // detached record would still be handed out. For any other window the next lookup reads
    // afresh.
    if (hwnd == t_lastWindow) t_lastState = s;
}

// Returns 1 when the class is registered, by this call or an earlier one, and 0 on failure. Once
// it has succeeded, later calls ignore their instance argument.
int RegisterTreeListClass(HINSTANCE instance) {
    if (g_classRegistered) return 1;
    // Fields not set below stay zero, so the class has no background brush and default erasing
    // paints nothing.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Needed for the WM_LBUTTONDBLCLK and WM_RBUTTONDBLCLK rows: without this style the second
    // press arrives as another button-down message.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TreeListWindowProc;
    // Room for one pointer per window, 8 bytes in a 64-bit build. The system clears these bytes,
    // so a new window starts without a record.
    wc.cbWndExtra = sizeof(TreeListState*);
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_TREELISTW;
    if (!::RegisterClassExW(&wc)) return 0;
    g_classRegistered = true;
    return 1;
}
