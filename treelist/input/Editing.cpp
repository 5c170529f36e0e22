// In-place editing: starting an edit over an item's text or a cell
// (directly or on the parent's answer to a request) and ending it with the
// parent's say. The editor window is in EditorWindow.cpp, the column edit
// modes in CellActions.cpp, the choice lists in ChoiceLists.cpp.
#include "Editing.h"

#include "ChildWindows.h"
#include "ChoiceLists.h"
#include "Dpi.h"
#include "EditorWindow.h"
#include "Items.h"
#include "Layout.h"
#include "Notify.h"
#include "Rows.h"
#include "Selection.h"
#include "Tables.h"

#include <algorithm>
#include <cwchar>
#include <string>

RECT TextPart(TreeListState& s, uint32_t n, uint32_t c) {
    RECT r = {};
    if (!TextPartRect(s, n, c, r)) return r;
    r.left = std::min(r.left, r.right);
    return r;
}

namespace {

constexpr int kReadBuffer = 2052;             // what an end of edit reads back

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
    const int room = Scaled(s, kEditorSizes.room);   // beyond the text's width, to type in
    BYTE callbacks = 0;
    if (c == 0) {
        ItemLayout layout;
        LayoutItem(s, n, layout);
        out = {item->Text ? item->Text : L"", item->TextLength, layout.textWidth + room, item->State,
               nullptr};
        callbacks = item->Callbacks;
    } else if (const CellView cell = ViewCell(s, n, c)) {
        CellLayout layout;
        LayoutCell(s, n, c, layout);
        out = {cell.Text() ? cell.Text() : L"", cell.TextLength(), layout.textWidth + room,
               (item->State & kItemOnlyStateBits) | cell.State(), nullptr};
        callbacks = cell.Callbacks();
    } else {
        s.DispTextA[0] = 0;
        out = {s.DispTextA, kDispTextSize, static_cast<int>(rect.right - rect.left) + room,
               item->State & kItemOnlyStateBits, s.Font};
        return true;
    }
    out.font = (out.state & TVIS_BOLD) && s.BoldFont ? s.BoldFont : s.Font;
    if (callbacks & kCallbackText) {
        DispInfo info = {};
        if (!RequestDispInfo(s, n, c, TVIF_TEXT, false, &info) || !ItemOf(s, n)) return false;
        out.text = info.text ? info.text : L"";
        out.length = info.textLength;
        out.width = MeasureTextWidth(s, out.text, out.length, (out.state & TVIS_BOLD) != 0) + room;
        s.Edit.CallbackText = 1;
    }
    return true;
}

// A running edit ends as losing the focus would end it (committing), so
// what the user typed is not lost; then the old editor goes. False when the
// edit cannot start after all: the focus leaving the old editor reaches the
// parent, which may have started an edit of its own meanwhile (that edit
// stands, and its editor is not replaced: it would be left behind,
// unknown), or deleted the item or the column.
bool ReplaceRunningEdit(TreeListState& s, uint32_t n, uint32_t c) {
    if (s.Edit.Item) EndEdit(s, 1);
    if (HWND old = s.Edit.Window) {
        // Its own procedure back first, so that it is torn down as it was made.
        ::SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.Edit.PrevProc));
        s.Edit.Window = nullptr;
        s.Edit.PrevProc = nullptr;
        LockRelease unlocked(s);
        ::DestroyWindow(old);
    }
    return !(s.Detached || s.Edit.Window || !ItemOf(s, n) || (c != 0 && c >= s.ColumnCount));
}

// Tells the parent the edit begins (TVN_BEGINLABELEDITW) and gives the
// editor the focus. False when the parent refused, or meanwhile deleted the
// item or the column or started another edit.
bool AskToBegin(TreeListState& s, HWND editor, uint32_t n, uint32_t c, const EditSource& src, std::wstring& shown) {
    const TreeListItem* item = ItemOf(s, n);
    NMTVDISPINFOW begin = {};
    begin.item = NotifyItem(kNotifyMask, n, src.state, c, item->Param);
    begin.item.pszText = shown.data();
    begin.item.cchTextMax = src.length;
    if (SendNotify(s, TVN_BEGINLABELEDITW, &begin.hdr) || s.Detached || !ItemOf(s, n) || !IsEditColumn(s, c)) {
        return false;
    }
    HideToolTip(s);
    {
        LockRelease unlocked(s);
        ::SetFocus(editor);
    }
    return !(s.Detached || s.Edit.Window != editor || !ItemOf(s, n) || !IsEditColumn(s, c));
}

// Puts the editor in its box with its font and text; setting the text is
// not a change of the user's.
void ShowEditor(TreeListState& s, HWND editor, const RECT& box, HFONT font, std::wstring& shown) {
    ::SetWindowPos(editor, HWND_TOP, box.left, box.top, box.right - box.left, box.bottom - box.top, SWP_SHOWWINDOW);
    ::SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const BYTE changed = s.Edit.Changed;
    if (shown.size() > kTextLimit) shown.resize(kTextLimit);
    if (!shown.empty()) ::SetWindowTextW(editor, shown.c_str());
    s.Edit.Changed = changed;
}

// Selects in the editor what `how` asks for; the selection as Edit.Selection
// keeps it (start in the low word, end in the high word).
DWORD SetInitialSelection(const TreeListState& s, HWND editor, HFONT font, const EditStart& how) {
    const int length = ::GetWindowTextLengthW(editor);
    int start = 0, end = length;
    const UINT value = how.caret;
    switch (how.caretRule) {
        case kCaretAtPixel: {
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            ::GetWindowTextW(editor, text.data(), length + 1);
            CaretFromPixels(editor, font, text.c_str(), length, static_cast<int>(value), start, end);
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
    return static_cast<DWORD>(start & 0xFFFF) | (static_cast<DWORD>(end & 0xFFFF) << 16);
}

// A combo box opened on the parent's answer: the parent's list, its entry
// equal to the text the parent named selected, the list open on request.
void FillRequestedCombo(const TreeListState& s, HWND editor, TLEDITREQUESTW& req, UINT answer) {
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

}  // namespace

// ---------------------------------------------------------------------------
// Starting an edit

HWND StartEdit(TreeListState& s, uint32_t n, const EditStart& how) {
    const uint32_t c = how.column;
    if (!IsEditColumn(s, c) || n > s.ItemCapacity || !ItemOf(s, n)) return nullptr;
    if (n != s.SelectedItem || c != s.SelectedColumn) SelectCell(s, n, HasExStyle(s, TLX_CELLSELECT) ? c : 0, 0);
    EnsureVisible(s, n, static_cast<int>(c));
    if (!ReplaceRunningEdit(s, n, c)) return nullptr;

    HWND editor = CreateEditor(s, how.kind, how.fullCell && c != 0, s.Columns[c].Align);
    if (!editor) return nullptr;
    s.Edit.Window = editor;
    s.Edit.CallbackText = 0;

    // Where it goes and what it shows.
    const RECT cell = EditorCellBox(s, n, c, how.fullCell);
    EditSource src;
    if (!ReadEditSource(s, n, c, cell, src)) return nullptr;
    // A callback answer lives in a lent buffer that later requests reuse.
    std::wstring shown(src.text, wcsnlen(src.text, static_cast<size_t>(std::max(src.length, 0))));
    const EditorSpan span =
        LayoutEditorSpan(s, n, c, cell, {s.Edit.Kind != 0, how.fullCell, src.width, shown.size()});
    if (!AskToBegin(s, editor, n, c, src, shown)) return nullptr;

    ShowEditor(s, editor, EditorBox(s, cell, span, s.Edit.Kind != 0), src.font, shown);
    const DWORD selection = SetInitialSelection(s, editor, src.font, how);
    ::RedrawWindow(editor, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    s.Edit.Item = n;
    s.Edit.Column = c;
    s.Edit.Selection = selection;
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

    if (answer & TLER_COMBO) FillRequestedCombo(s, editor, req, answer);
    if (IsTypedCharacter(trigger)) {
        s.Edit.Changed = 1;
        TypeIntoEditor(s, trigger);
    } else {
        s.Edit.Changed = 0;
    }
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
