// In-place editing: the editor window (an edit box or a combo box) over an
// item's text or a cell, its keys, the end of an edit with the parent's
// say, the column edit modes (editors, cycling values, check boxes) and the
// requests to the parent.
#include "Editing.h"

#include "ChildWindows.h"
#include "Dpi.h"
#include "Layout.h"
#include "Tables.h"
#include "Notify.h"
#include "Items.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"
#include "SharedVisuals.h"
#include "Visuals.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kEditorId = 3;
constexpr UINT kCodeTextSet = 0x1000;         // WM_COMMAND from the editor: its text was set
constexpr UINT kCodeCommit = 0x1578;          // Enter
constexpr UINT kCodeCancel = 0x1579;          // Escape
constexpr int kTextLimit = 2048;              // what the editor accepts
constexpr int kReadBuffer = 2052;             // what an end of edit reads back
constexpr int kEntryBuffer = 256;             // a list entry copied for a cell
constexpr int kRequestEntryLimit = 1023;      // a list entry of the parent's request
constexpr LPARAM kArrowKeyData = 0x500001;
constexpr UINT kNotifyMask = TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;   // 0x801D
constexpr UINT kCheckBits = 0xF000;
constexpr int kCheckImageList = 3;            // GenerateCheckBoxImages' kind for CheckImages
// The editor's sizes at 96 DPI.
struct EditorSizes {
    int room;                 // beyond the text's width
    int minEditBox, minComboBox;
    int inset;                // from the text part's left edge
    int editBoxPadding;       // the edit box's height beyond the text
    int comboBoxHeight;       // with its open list
};
constexpr EditorSizes kEditor = {10, 48, 60, 2, 4, 260};

// An editor's start that puts the caret at the character `x` pixels into
// the text (a click on the selected cell).
void CaretAtPixel(EditStart& start, int x) {
    start.caretRule = kCaretAtPixel;
    start.caret = static_cast<UINT>(x) & kCaretValueMask;
}

bool IsCheckMode(BYTE mode) { return mode >= TLEM_CHECK; }

// Column c can be edited: one of the columns, or column 0 of a control
// without columns (its items are edited all the same).
bool IsEditColumn(const TreeListState& s, uint32_t c) { return c < std::max<uint32_t>(s.ColumnCount, 1); }

// ---------------------------------------------------------------------------
// Choice lists

struct ChoiceList {
    const void* data;
    bool pointers;        // an array of string pointers, else one separated string
    WCHAR separator;      // 0: NUL-terminated entries ending at an empty one
    UINT count;           // at most this many entries
};

ChoiceList ColumnList(const TreeListColumn& column) {
    return {reinterpret_cast<const void*>(column.EditData), (column.EditFlags & TLEF_PTRLIST) != 0,
            static_cast<WCHAR>(column.EditListSeparator), column.EditListCount ? column.EditListCount : 1024u};
}

// Calls visit(index, text, length) for each entry of the list until it
// returns false.
template <class Visit>
void ForEachChoice(const ChoiceList& list, Visit visit) {
    if (!list.data) return;
    if (list.pointers) {
        const auto* entries = static_cast<const LPCWSTR*>(list.data);
        for (UINT i = 0; i < list.count && entries[i]; ++i) {
            if (!visit(i, entries[i], static_cast<int>(wcslen(entries[i])))) return;
        }
        return;
    }
    const auto* p = static_cast<LPCWSTR>(list.data);
    if (!*p) return;
    for (UINT i = 0; i < list.count; ++i) {
        LPCWSTR end = p;
        while (*end && *end != list.separator) ++end;
        if (list.separator == 0 && end == p) return;   // the empty entry ends the list
        if (!visit(i, p, static_cast<int>(end - p))) return;
        if (*end == 0 && (list.separator != 0 || end[1] == 0)) return;
        p = end + 1;
    }
}

// Copies entry `index` into a kEntryBuffer buffer; false when there is none.
bool ChoiceAt(const ChoiceList& list, int index, WCHAR* out) {
    bool found = false;
    ForEachChoice(list, [&](UINT i, LPCWSTR p, int n) {
        if (static_cast<int>(i) != index) return true;
        n = std::min(n, kEntryBuffer - 1);
        std::copy(p, p + n, out);
        out[n] = 0;
        found = true;
        return false;
    });
    return found;
}

bool SameText(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB) {
    return lengthA == lengthB && std::equal(a, a + lengthA, b);
}

// The index of the last entry equal to `text`, -1 when none is.
int FindChoice(const ChoiceList& list, LPCWSTR text, int length) {
    int found = -1;
    ForEachChoice(list, [&](UINT i, LPCWSTR entry, int n) {
        if (SameText(entry, n, text, length)) found = static_cast<int>(i);
        return true;
    });
    return found;
}

// Adds the entries to a combo box (each cut to `limit` code units); the
// index of the last entry equal to `text`, -1 when none is.
int FillCombo(HWND combo, const ChoiceList& list, LPCWSTR text, int length, int limit) {
    int found = -1;
    WCHAR entry[kRequestEntryLimit + 1];
    ForEachChoice(list, [&](UINT i, LPCWSTR p, int n) {
        n = std::min(n, limit);
        std::copy(p, p + n, entry);
        entry[n] = 0;
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        if (SameText(p, n, text, length)) found = static_cast<int>(i);
        return true;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Geometry

// The text part of cell (n, c) as TVM_GETITEMRECT gives it (client pixels).
RECT TextPart(TreeListState& s, uint32_t n, uint32_t c) {
    RECT r = {};
    if (!TextPartRect(s, n, c, r)) return r;
    r.left = std::min(r.left, r.right);
    return r;
}

// The caret position for a click `v` pixels into the text: the character
// there, or the whole text when the click lies past its end.
void CaretFromPixels(HWND editor, HFONT font, LPCWSTR text, int length, int v, int& start, int& end) {
    start = 0;
    end = length;
    if (length <= 0) return;
    HDC dc = ::GetDC(editor);
    if (!dc) return;
    const HGDIOBJ old = ::SelectObject(dc, font);
    if (v > 4) v -= 4;
    int fit = 0;
    SIZE whole = {};
    std::unique_ptr<int[]> extents(new (std::nothrow) int[static_cast<size_t>(length)]);
    if (extents && ::GetTextExtentExPointW(dc, text, length, v, &fit, extents.get(), &whole)) {
        if (fit < length) {
            // Past the middle of the next character counts as after it.
            const int next = extents[fit] - (fit > 0 ? extents[fit - 1] : 0);
            v += next / 2;
            ::GetTextExtentExPointW(dc, text, length, v, &fit, extents.get(), &whole);
        }
        if (v < whole.cx) start = end = std::clamp(fit, 0, length);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(editor, dc);
}

// ---------------------------------------------------------------------------
// The editor's window procedures

LRESULT CALLBACK EditorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK EditorChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void NotifyControl(HWND control, UINT code, HWND editor, bool post) {
    const WPARAM wp = MAKEWPARAM(kEditorId, code);
    if (post) ::PostMessageW(control, WM_COMMAND, wp, reinterpret_cast<LPARAM>(editor));
    else ::SendMessageW(control, WM_COMMAND, wp, reinterpret_cast<LPARAM>(editor));
}

// Whether an arrow key at the edge of the text ends the edit (TLX_ARROWEXIT).
bool ArrowLeavesEditor(const TreeListState& s, HWND hwnd, bool comboWindow, WPARAM key) {
    if (!HasExStyle(s, TLX_ARROWEXIT) || (::GetKeyState(VK_SHIFT) & 0x8000)) return false;
    DWORD start = 0, end = 0;
    switch (key) {
        case VK_LEFT:
            if (comboWindow) return false;
            ::SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            return start == 0 && end == 0;
        case VK_RIGHT: {
            if (comboWindow) return false;
            ::SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const auto length = static_cast<DWORD>(::SendMessageW(hwnd, EM_LINELENGTH, 0, 0));
            return start >= length && end >= length;
        }
        case VK_UP:
        case VK_DOWN:
            return s.Edit.Kind == 0;
        default:
            return false;
    }
}

// What the editor and its children do before their own procedure: the
// keys that end the edit, the list of a combo box, the control told of
// text changes. `handled` false passes the message on.
LRESULT EditorMessage(TreeListState& s, HWND hwnd, HWND control, bool comboWindow, WNDPROC previous, UINT msg,
                      WPARAM wp, LPARAM lp, bool& handled) {
    handled = true;
    HWND editor = s.Edit.Window;
    switch (msg) {
        case WM_SETTEXT: {
            const LRESULT result = ::CallWindowProcW(previous, hwnd, msg, wp, lp);
            NotifyControl(control, kCodeTextSet, editor, false);
            return result;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                NotifyControl(control, wp == VK_RETURN ? kCodeCommit : kCodeCancel, editor, false);
                return 0;
            }
            if (ArrowLeavesEditor(s, hwnd, comboWindow, wp)) {
                // Ended after this message, then the key moves in the control.
                NotifyControl(control, kCodeCommit, editor, true);
                ::PostMessageW(control, WM_KEYDOWN, wp, kArrowKeyData);
                ::PostMessageW(control, WM_KEYUP, wp, kArrowKeyData);
                return 0;
            }
            if (wp == VK_DOWN && s.Edit.Kind != 0 && !::SendMessageW(editor, CB_GETDROPPEDSTATE, 0, 0)) {
                ::SendMessageW(editor, CB_SHOWDROPDOWN, TRUE, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wp == VK_RETURN || wp == VK_ESCAPE) return 0;
            break;
        case WM_COMMAND:
            if (comboWindow && (HIWORD(wp) == kCodeCommit || HIWORD(wp) == kCodeCancel)) {
                NotifyControl(control, HIWORD(wp), editor, false);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            if (s.Edit.Kind != 0 && ::SendMessageW(editor, CB_GETDROPPEDSTATE, 0, 0)) {
                const int delta = GET_WHEEL_DELTA_WPARAM(wp);
                const auto top = static_cast<int>(::SendMessageW(editor, CB_GETTOPINDEX, 0, 0));
                ::SendMessageW(editor, CB_SETTOPINDEX, static_cast<WPARAM>(std::max(top - delta / 120, 0)), 0);
                return 0;
            }
            break;
        default:
            break;
    }
    handled = false;
    return 0;
}

// The editor itself: its user data is the control's state record.
LRESULT CALLBACK EditorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<TreeListState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!s || !s->Edit.PrevProc) return ::DefWindowProcW(hwnd, msg, wp, lp);
    const WNDPROC previous = s->Edit.PrevProc;
    bool handled = false;
    const LRESULT result =
        EditorMessage(*s, hwnd, s->Window, s->Edit.Kind != 0, previous, msg, wp, lp, handled);
    return handled ? result : ::CallWindowProcW(previous, hwnd, msg, wp, lp);
}

// A child of the editor (the edit field of a combo box): its user data is
// its own previous procedure, the control is its grandparent.
LRESULT CALLBACK EditorChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!previous) return ::DefWindowProcW(hwnd, msg, wp, lp);
    const HWND control = ::GetParent(::GetParent(hwnd));
    TreeListState* s = control ? StateOf(control) : nullptr;
    if (!s || msg == WM_NCDESTROY) return ::CallWindowProcW(previous, hwnd, msg, wp, lp);
    bool handled = false;
    const LRESULT result = EditorMessage(*s, hwnd, control, false, previous, msg, wp, lp, handled);
    return handled ? result : ::CallWindowProcW(previous, hwnd, msg, wp, lp);
}

HWND CreateEditor(TreeListState& s, UINT kind, bool fullCell, BYTE align) {
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.Window, GWLP_HINSTANCE));
    LPCWSTR cls = L"EDIT";
    DWORD style = WS_CHILD | WS_BORDER | ES_AUTOHSCROLL;
    if (kind == 1 || kind == 2) {
        cls = L"COMBOBOX";
        style = WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_AUTOHSCROLL | (kind == 1 ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    } else if (fullCell) {
        style |= align == 1 ? ES_CENTER : align == 2 ? ES_RIGHT : 0;
    }
    HWND editor = ::CreateWindowExW(0, cls, nullptr, style, 0, 0, 0, 0, s.Window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), instance, nullptr);
    if (!editor) return nullptr;
    s.Edit.Kind = (kind == 1 || kind == 2) ? kind : 0;
    ::SendMessageW(editor, s.Edit.Kind ? CB_LIMITTEXT : EM_LIMITTEXT, kTextLimit, 0);
    if (const auto setTheme = VisualStyles().SetWindowTheme) setTheme(editor, L"", L"");
    ::SetWindowLongPtrW(editor, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    s.Edit.PrevProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
    for (HWND child = ::GetWindow(editor, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR previous = ::SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorChildProc));
        ::SetWindowLongPtrW(child, GWLP_USERDATA, previous);
    }
    if (s.Edit.Kind) ::SendMessageW(editor, CB_RESETCONTENT, 0, 0);
    return editor;
}

// Whether the editor or one of its children has the focus.
bool EditorHasFocus(const TreeListState& s) {
    const HWND focus = ::GetFocus();
    return focus && s.Edit.Window && (focus == s.Edit.Window || ::IsChild(s.Edit.Window, focus));
}

// What the editor shows when it opens.
struct EditSource {
    LPCWSTR text;
    int length;
    int width;
    UINT state;
    HFONT font;
};

// The text, its width and font of cell (n, c), the parent asked for a
// callback text; false when the item or cell vanished meanwhile.
bool ReadEditSource(TreeListState& s, uint32_t n, uint32_t c, const RECT& rect, EditSource& out) {
    const TreeListItem* item = ItemOf(s, n);
    BYTE callbacks = 0;
    if (c == 0) {
        ItemLayout layout;
        LayoutItem(s, n, layout);
        out = {item->Text ? item->Text : L"", item->TextLength, layout.textWidth + Scaled(s, kEditor.room), item->State,
               nullptr};
        callbacks = item->Callbacks;
    } else if (const CellView cell = ViewCell(s, n, c)) {
        CellLayout layout;
        LayoutCell(s, n, c, layout);
        out = {cell.Text() ? cell.Text() : L"", cell.TextLength(), layout.textWidth + Scaled(s, kEditor.room),
               (item->State & kItemOnlyStateBits) | cell.State(), nullptr};
        callbacks = cell.Callbacks();
    } else {
        s.DispTextA[0] = 0;
        out = {s.DispTextA, kDispTextSize, static_cast<int>(rect.right - rect.left) + Scaled(s, kEditor.room),
               item->State & kItemOnlyStateBits, s.Font};
        return true;
    }
    out.font = (out.state & TVIS_BOLD) && s.BoldFont ? s.BoldFont : s.Font;
    if (callbacks & kCallbackText) {
        DispInfo info = {};
        if (!RequestDispInfo(s, n, c, TVIF_TEXT, false, &info) || !ItemOf(s, n)) return false;
        out.text = info.text ? info.text : L"";
        out.length = info.textLength;
        out.width = MeasureTextWidth(s, out.text, out.length, (out.state & TVIS_BOLD) != 0) + Scaled(s, kEditor.room);
        s.Edit.CallbackText = 1;
    }
    return true;
}

// Feeds a typed character to the editor as the character itself.
void TypeIntoEditor(const TreeListState& s, UINT ch) {
    if (s.Edit.Window) ::SendMessageW(s.Edit.Window, WM_CHAR, ch, 1);
}

bool IsTypedCharacter(UINT trigger) { return trigger >= 0x20 && trigger <= 0xFFFF; }

}  // namespace

// ---------------------------------------------------------------------------
// Starting an edit

HWND StartEdit(TreeListState& s, uint32_t n, const EditStart& how) {
    const uint32_t c = how.column;
    if (!IsEditColumn(s, c) || n > s.ItemCapacity || !ItemOf(s, n)) return nullptr;
    if (n != s.SelectedItem || c != s.SelectedColumn) SelectCell(s, n, HasExStyle(s, TLX_CELLSELECT) ? c : 0, 0);
    EnsureVisible(s, n, static_cast<int>(c));

    // A running edit ends as losing the focus would end it (committing),
    // so what the user typed is not lost; then the old editor goes.
    if (s.Edit.Item) EndEdit(s, 1);
    if (HWND old = s.Edit.Window) {
        // Its own procedure back first, so that it is torn down as it was made.
        ::SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.Edit.PrevProc));
        s.Edit.Window = nullptr;
        s.Edit.PrevProc = nullptr;
        LockRelease unlocked(s);
        ::DestroyWindow(old);
    }
    // The focus leaving the old editor reaches the parent, which may have
    // started an edit of its own meanwhile: that edit stands, and its
    // editor is not replaced (it would be left behind, unknown).
    if (s.Detached || s.Edit.Window || !ItemOf(s, n) || (c != 0 && c >= s.ColumnCount)) return nullptr;

    const bool fullCell = how.fullCell;
    HWND editor = CreateEditor(s, how.kind, fullCell && c != 0, s.Columns[c].Align);
    if (!editor) return nullptr;
    s.Edit.Window = editor;
    s.Edit.CallbackText = 0;

    // Where it goes and what it shows.
    RECT rect = TextPart(s, n, c);
    if (c != 0 && fullCell) {
        rect.left = s.ColumnX[c] - s.ScrollX;
        rect.right = s.ColumnX[c + 1] - s.ScrollX;
        if (IsCheckMode(s.Columns[c].EditMode)) rect.left = std::min(rect.left + s.CheckImageCx, rect.right - 1);
    }
    EditSource src;
    if (!ReadEditSource(s, n, c, rect, src)) return nullptr;
    // A callback answer lives in a lent buffer that later requests reuse.
    std::wstring shown(src.text, wcsnlen(src.text, static_cast<size_t>(std::max(src.length, 0))));
    int left = rect.left;
    int width;
    const int minWidth = Scaled(s, s.Edit.Kind ? kEditor.minComboBox : kEditor.minEditBox);
    if (fullCell) {
        int right = rect.right;
        if (c == 0) right = (s.ColumnCount ? s.ColumnX[1] : s.ClientWidth) - s.ScrollX;
        else if (CellLayout layout; LayoutCell(s, n, c, layout) && layout.hasIcon && !layout.checkBox) {
            // Right of the cell's image, where the layout puts the text.
            left += layout.iconWidth + 1;
        }
        width = right - left - Scaled(s, kEditor.inset);
    } else {
        width = std::max(src.width, minWidth);
        if (!shown.empty()) width += static_cast<int>(shown.size());
        if (s.Edit.Kind) width += SystemMetricForDpi(SM_CXHSCROLL, s.Dpi);
        const int rectWidth = rect.right - rect.left;
        if (c != 0 && s.Columns[c].Align == 1) left += (rectWidth - width) / 2;
        else if (c != 0 && s.Columns[c].Align == 2) left = rect.right - width;
    }

    const TreeListItem* item = ItemOf(s, n);
    NMTVDISPINFOW begin = {};
    begin.item = NotifyItem(kNotifyMask, n, src.state, c, item->Param);
    begin.item.pszText = shown.data();
    begin.item.cchTextMax = src.length;
    // The parent may refuse, or delete the item or the column meanwhile.
    if (SendNotify(s, TVN_BEGINLABELEDITW, &begin.hdr) || s.Detached || !ItemOf(s, n) || !IsEditColumn(s, c)) {
        return nullptr;
    }

    HideToolTip(s);
    {
        LockRelease unlocked(s);
        ::SetFocus(editor);
    }
    if (s.Detached || s.Edit.Window != editor || !ItemOf(s, n) || !IsEditColumn(s, c)) return nullptr;

    const int height =
        s.Edit.Kind ? Scaled(s, kEditor.comboBoxHeight) : s.TextHeight + Scaled(s, kEditor.editBoxPadding);
    const int y = s.Edit.Kind ? rect.top : rect.top + 1;
    width = std::max(width, minWidth);
    ::SetWindowPos(editor, HWND_TOP, left + Scaled(s, kEditor.inset), y, width, height, SWP_SHOWWINDOW);
    ::SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(src.font), FALSE);
    // Setting the text is not a change of the user's.
    const BYTE changed = s.Edit.Changed;
    if (shown.size() > kTextLimit) shown.resize(kTextLimit);
    if (!shown.empty()) ::SetWindowTextW(editor, shown.c_str());
    s.Edit.Changed = changed;

    // The initial selection.
    const int length = ::GetWindowTextLengthW(editor);
    int start = 0, end = length;
    const UINT value = how.caret;
    switch (how.caretRule) {
        case 1: {
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            ::GetWindowTextW(editor, text.data(), length + 1);
            CaretFromPixels(editor, src.font, text.c_str(), length, static_cast<int>(value), start, end);
            break;
        }
        case 2:
            start = end = static_cast<int>(value);
            break;
        case 3:
            start = static_cast<int>(value & 0x1FF);
            end = static_cast<int>((value >> 9) & 0x1FF);
            break;
        default:
            break;
    }
    if (s.Edit.Kind == 0) {
        ::SendMessageW(editor, EM_SETSEL, static_cast<WPARAM>(start), end);
    } else if (s.Edit.Kind == 1) {
        ::SendMessageW(editor, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    } else {
        start = 0;
        end = -1;
    }
    ::RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    s.Edit.Item = n;
    s.Edit.Column = c;
    s.Edit.Selection = static_cast<DWORD>(start & 0xFFFF) | (static_cast<DWORD>(end & 0xFFFF) << 16);
    return editor;
}

int RequestEdit(TreeListState& s, uint32_t n, uint32_t c, UINT trigger, POINT pt) {
    if (!HasStyle(s, TVS_EDITLABELS) || n == 0 || n > s.ItemCapacity || !ItemOf(s, n)) return 0;
    if (c != 0 && c >= s.ColumnCount) return 0;
    if (trigger < 0x20 && trigger != VK_RETURN) return 0;
    if (IsTypedCharacter(trigger) && ((::GetKeyState(VK_MENU) | ::GetKeyState(VK_CONTROL)) & 0x8000)) return 0;

    const TreeListItem* item = ItemOf(s, n);
    TLEDITREQUESTW req = {};
    UINT state = item->State;
    LPWSTR text = item->Text;
    int length = item->TextLength;
    if (c != 0) {
        const TreeListSubItem* cell = CellOf(s, n, c);
        state = (cell ? cell->State & ~kItemOnlyStateBits : 0) | (item->State & kItemOnlyStateBits);
        text = cell ? cell->Text : nullptr;
        length = cell ? cell->TextLength : 0;
    }
    req.item = NotifyItem(TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, n, state, c, item->Param);
    req.item.pszText = text ? text : const_cast<LPWSTR>(L"");
    req.item.cchTextMax = length;
    req.item.iImage = req.item.iSelectedImage = 0;
    req.trigger = trigger;
    req.entryCount = 255;
    req.pt = pt;
    const auto answer = static_cast<UINT>(SendNotify(s, TLN_EDITREQUEST, &req.hdr));
    if (!answer || s.Detached || !ItemOf(s, n) || (c != 0 && c >= s.ColumnCount)) return 0;

    EditStart how;
    how.column = c;
    how.fullCell = (answer & TLER_FULLCELL) != 0;
    if (trigger == kTriggerSelectedClick && !HasExStyle(s, TLX_NOCLICKCARET)) {
        CaretAtPixel(how, pt.x - TextPart(s, n, c).left);
    }
    if (answer & TLER_COMBO) how.kind = (answer & TLER_DROPLIST) ? 2 : 1;
    HWND editor = StartEdit(s, n, how);
    if (!editor) return 0;

    if (answer & TLER_COMBO) {
        const LPCWSTR wanted = req.item.pszText ? req.item.pszText : L"";
        const ChoiceList list = req.listArray
                                    ? ChoiceList{req.listArray, true, 0, static_cast<UINT>(std::max(req.entryCount, 0))}
                                    : ChoiceList{req.listText ? req.listText : L"", false,
                                                 static_cast<WCHAR>((answer >> 8) & 0xFF),
                                                 static_cast<UINT>(std::max(req.entryCount, 0))};
        const int found = FillCombo(editor, list, wanted, static_cast<int>(wcslen(wanted)), kRequestEntryLimit);
        if (found >= 0) ::SendMessageW(editor, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        // The parent handed the string over; LocalFree releases it.
        if ((answer & TLER_FREELIST) && req.listText && !req.listArray) ::LocalFree(req.listText);
        if (req.dropWidth) ::SendMessageW(editor, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(req.dropWidth), 0);
        if (answer & TLER_OPENLIST) ::SendMessageW(editor, CB_SHOWDROPDOWN, TRUE, 0);
        if (s.Edit.Kind == 1) {
            ::SetWindowTextW(editor, wanted);
            ::SendMessageW(editor, CB_SETEDITSEL, 0, static_cast<LPARAM>(s.Edit.Selection));
        }
    }
    if (IsTypedCharacter(trigger)) {
        s.Edit.Changed = 1;
        TypeIntoEditor(s, trigger);
    } else {
        s.Edit.Changed = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Column actions

int RunColumnAction(TreeListState& s, uint32_t c, UINT trigger, POINT pt) {
    if (s.Edit.Item || !IsEditColumn(s, c) || !HasStyle(s, TVS_EDITLABELS)) return 0;
    const TreeListColumn column = s.Columns[c];
    const BYTE mode = column.EditMode;
    if (mode == TLEM_NONE) return 0;
    const uint32_t n = s.SelectedItem;
    const TreeListItem* item = ItemOf(s, n);
    if (column.EditFlags & TLEF_LOCKBIT) {
        if (c == 0 ? (!item || (item->State & 0x8000)) : (ViewCell(s, n, c).State() & 0x8000)) {
            return 0;
        }
    }
    if (trigger == VK_RETURN || trigger >= kTriggerDoubleClick) {
        s.Edit.Changed = 0;
    } else {
        const bool acceptsChars = mode == TLEM_EDIT || mode == TLEM_COMBO || mode == TLEM_CYCLEEDIT ||
                                  mode == TLEM_CHECKEDIT;
        if (!acceptsChars || (column.EditFlags & TLEF_NOCHARS) || trigger <= 0x20) return 0;
        s.Edit.Changed = 1;
    }

    UINT kind = 0;
    bool editor = true;
    if (mode <= TLEM_DROPLIST) {
        kind = mode - 1;
    } else {
        // Read the cell (made when missing, as reading it by message makes it).
        if (!item || (c != 0 && !EnsureCell(s, n, c))) return 0;
        editor = (mode == TLEM_CYCLEEDIT || mode == TLEM_CHECKEDIT) && trigger != kTriggerIconClick;
    }

    if (!editor) {
        item = ItemOf(s, n);
        const TreeListSubItem* cell = CellOf(s, n, c);
        LPCWSTR text = c == 0 ? item->Text : cell->Text;
        const int length = c == 0 ? item->TextLength : cell->TextLength;
        const UINT state = CellState(s, n, c);
        const ChoiceList list = ColumnList(column);
        WCHAR entry[kEntryBuffer] = {};
        // The entry after the cell's text; after the last one, or for a
        // text not in the list, the first.
        int index = FindChoice(list, text ? text : L"", text ? length : 0) + 1;
        bool listed = ChoiceAt(list, index, entry);
        if (!listed && index != 0) listed = ChoiceAt(list, index = 0, entry);
        const bool check = IsCheckMode(mode);
        if (!listed) {
            if (!check) return 0;
            const int len = std::min(text ? length : 0, kEntryBuffer - 1);
            if (text) std::copy(text, text + len, entry);
            entry[len] = 0;
            index = 0;
        }
        TVITEMW tv = {};
        tv.mask = TLIF_COLUMN | TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = ItemHandle(n);
        tv.cChildren = static_cast<int>(c);
        tv.pszText = entry;
        tv.cchTextMax = kEntryBuffer;
        if (check) {
            UINT toggle;
            if (HasExStyle(s, TLX_CHECKBIT)) toggle = (state ^ kCheckBit) & kCheckBit;
            else toggle = (state & 0x1000) ? 0x2000 : 0x1000;
            const UINT kept = (column.EditFlags & TLEF_LOCKBIT) ? (state & 0x8000) : 0;
            tv.mask |= TVIF_STATE;
            tv.state = kept | toggle;
            tv.stateMask = kCheckBits;
        }
        if (column.EditParam >= 0) {
            tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            tv.iImage = tv.iSelectedImage = column.EditParam + index;
        }
        const LRESULT stored = SetItem(s, tv);
        const TreeListItem* now = ItemOf(s, n);
        if (!now) return static_cast<int>(stored);
        NMTREEVIEWW nm = {};
        nm.action = trigger;
        nm.itemNew = NotifyItem(kNotifyMask, n, check ? CellState(s, n, c) : state, c, now->Param);
        nm.itemNew.pszText = entry;
        nm.itemNew.cchTextMax = kEntryBuffer;
        nm.ptDrag = pt;
        SendNotify(s, check ? TLN_CHECKCHANGED : TLN_VALUECYCLED, &nm.hdr);
        return static_cast<int>(stored);
    }

    EditStart how;
    how.column = c;
    how.kind = EditorKind(kind);
    how.fullCell = (column.EditFlags & TLEF_FULLCELL) != 0;
    if (trigger == kTriggerSelectedClick && !HasExStyle(s, TLX_NOCLICKCARET)) {
        CaretAtPixel(how, pt.x - TextPart(s, n, c).left);
    }
    HWND e = StartEdit(s, n, how);
    if (!e) return 0;
    if (s.Edit.Kind) {
        // The column's list, its entry equal to the cell's text selected.
        LPCWSTR text = L"";
        int length = 0;
        if (const TreeListItem* it = ItemOf(s, n); it && c == 0 && it->Text) {
            text = it->Text;
            length = it->TextLength;
        } else if (const CellView cell = ViewCell(s, n, c); cell.Text()) {
            text = cell.Text();
            length = cell.TextLength();
        }
        const int found = FillCombo(e, ColumnList(s.Columns[c]), text, length, kEntryBuffer - 1);
        if (found >= 0) ::SendMessageW(e, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        if (s.Columns[c].EditFlags & TLEF_OPENLIST) ::SendMessageW(e, CB_SHOWDROPDOWN, TRUE, 0);
    }
    if (s.Edit.Changed && IsTypedCharacter(trigger)) TypeIntoEditor(s, trigger);
    return 1;
}

// ---------------------------------------------------------------------------
// Ending an edit

int EndEdit(TreeListState& s, int how) {
    const uint32_t n = s.Edit.Item;
    const uint32_t c = s.Edit.Column;
    const bool callbackText = s.Edit.CallbackText != 0;
    s.Edit.Item = s.Edit.Column = 0;
    s.Edit.CallbackText = 0;
    const TreeListItem* item = ItemOf(s, n);
    if (n > s.ItemCapacity || !IsEditColumn(s, c) || !item) return 0;

    WCHAR buffer[kReadBuffer] = {};
    NMTVDISPINFOW nm = {};
    const TreeListSubItem* cell = CellOf(s, n, c);
    UINT state = item->State;
    LPARAM param = item->Param;
    if (c != 0) {
        state = cell ? (cell->State & ~kItemOnlyStateBits) | (item->State & kItemOnlyStateBits) : 0;
        param = cell ? item->Param : 0;
    }
    if (how != 0) {
        if (s.Edit.Window) ::GetWindowTextW(s.Edit.Window, buffer, kReadBuffer);
        buffer[kReadBuffer - 1] = 0;
        nm.item = NotifyItem(kNotifyMask | (s.Edit.Changed ? TLIF_EDITCHANGED : 0) |
                                 (how == 2 ? TLIF_EDITBYENTER : 0),
                             n, state, c, param);
        nm.item.pszText = buffer;
        nm.item.cchTextMax = kReadBuffer - 1;
    } else {
        nm.item = NotifyItem(kNotifyMask & ~TVIF_TEXT, n, state, c, param);
        nm.item.mask |= TLIF_EDITCANCELLED;
        nm.item.pszText = nullptr;
        nm.item.cchTextMax = 0;
    }
    {
        LockRelease unlocked(s);
        if (s.Edit.Window) ::ShowWindow(s.Edit.Window, SW_HIDE);
    }
    if (SendNotify(s, TVN_ENDLABELEDITW, &nm.hdr) || how == 0) return 0;
    if (s.Detached || !ItemOf(s, n) || (c != 0 && c >= s.ColumnCount)) return 0;

    if (callbackText) {
        // The parent owns the text.
        NMTVDISPINFOW set = nm;
        set.item.mask = kNotifyMask;
        set.item.stateMask = kCellStateMask;
        SendNotify(s, TVN_SETDISPINFOW, &set.hdr);
        return 1;
    }

    const TreeListColumn& column = s.Columns[c];
    const bool enterNext = (column.EditFlags & TLEF_ENTERNEXT) && how == 2 && column.EditMode != TLEM_NONE &&
                           column.EditMode != TLEM_CYCLE;
    if (enterNext && !s.Edit.Changed) {
        const TreeListItem* it = ItemOf(s, n);
        const CellView ce = ViewCell(s, n, c);
        LPCWSTR stored = c == 0 ? it->Text : ce.Text();
        const int storedLength = stored ? (c == 0 ? it->TextLength : ce.TextLength()) : 0;
        if (SameText(stored ? stored : L"", storedLength, buffer, static_cast<int>(wcslen(buffer)))) return 1;
    }

    TVITEMW tv = {};
    tv.mask = TLIF_COLUMN | TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = ItemHandle(n);
    tv.cChildren = static_cast<int>(c);
    tv.pszText = buffer;
    tv.cchTextMax = kReadBuffer - 1;
    if (column.EditParam >= 0 && column.EditMode != TLEM_NONE) {
        int image = -1;
        const LRESULT selected = (column.EditMode == TLEM_COMBO || column.EditMode == TLEM_DROPLIST) && s.Edit.Window
                                     ? ::SendMessageW(s.Edit.Window, CB_GETCURSEL, 0, 0)
                                     : CB_ERR;
        if (selected >= 0) {
            image = column.EditParam + static_cast<int>(selected);
        } else {
            const int index = FindChoice(ColumnList(column), buffer, static_cast<int>(wcslen(buffer)));
            image = index >= 0 ? column.EditParam + index : -1;
        }
        tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.iImage = tv.iSelectedImage = image;
    }
    SetItem(s, tv);

    if (enterNext) {
        const TreeListItem* it = ItemOf(s, n);
        if (it && it->Row && it->Row < s.RowCount) {
            SelectCell(s, s.RowTable[it->Row], s.SelectedColumn, TLSEL_REPLACE | TVC_BYKEYBOARD);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Message handlers

HWND EditLabel(TreeListState& s, uint32_t n, const EditStart& how) {
    if (!HasStyle(s, TVS_EDITLABELS)) return nullptr;
    s.Edit.Changed = 0;
    return StartEdit(s, n, how);
}

LRESULT SetEditMode(TreeListState& s, uint32_t c, const ColumnEditSetup& setup) {
    const BYTE mode = setup.mode;
    if (!IsEditColumn(s, c) || (c == 0 && IsCheckMode(mode))) return 0;
    const ColumnEditSetup none = {mode, 0, 0, 0, 0};
    const ColumnEditSetup& w = mode == TLEM_NONE ? none : setup;
    TreeListColumn& column = s.Columns[c];
    // Repainted when a check box appears, goes or changes its lock rule.
    const bool checkBefore = IsCheckMode(column.EditMode);
    const bool checkAfter = IsCheckMode(mode);
    const bool repaint = (checkBefore || checkAfter) &&
                         (checkBefore != checkAfter || (column.EditFlags & TLEF_LOCKBIT) != (w.flags & TLEF_LOCKBIT));
    column.EditMode = mode;
    column.EditFlags = w.flags;
    column.EditListSeparator = w.separator;
    column.EditListCount = w.count;
    column.EditData = w.list;
    column.EditParam = -1;
    if (checkAfter && !s.CheckImages) {
        GenerateCheckBoxImages(s, kCheckImageList);
        RecomputeItemHeight(s);
        UpdateVScroll(s);
    }
    if (repaint) RepaintColumn(s, c);
    return 1;
}

LRESULT SetEditParam(TreeListState& s, uint32_t c, int param) {
    if (!IsEditColumn(s, c) || s.Columns[c].EditMode == TLEM_NONE) return 0;
    s.Columns[c].EditParam = param;
    return 1;
}


void EditorNotification(TreeListState& s, UINT id, UINT code) {
    if (id != kEditorId) return;
    switch (code) {
        case EN_CHANGE:
        case CBN_SELCHANGE:
        case CBN_EDITCHANGE:
        case kCodeTextSet:
            s.Edit.Changed = 1;
            return;
        case kCodeCommit:
        case kCodeCancel:
        case EN_KILLFOCUS:
        case CBN_KILLFOCUS:
            break;
        default:
            return;
    }
    if (!s.Edit.Item || !s.Lock.TryAcquire()) return;
    const bool keyed = code == kCodeCommit || code == kCodeCancel;
    const bool hadFocus = EditorHasFocus(s);
    EndEdit(s, code == kCodeCancel ? 0 : code == kCodeCommit ? 2 : 1);
    s.Lock.Release();
    // Enter and Escape hand the keyboard back to the control, which a
    // hidden editor would otherwise keep.
    if (keyed && hadFocus && !s.Detached && ::IsWindow(s.Window)) ::SetFocus(s.Window);
}
