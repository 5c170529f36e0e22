// The in-place editor's window and its procedures: the keys that end an
// edit, the list of a combo box, the control told of text changes.
#include "EditorWindow.h"

#include "SharedVisuals.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Creates the in-place editor and puts its own window procedures in front of the system's.
// CreateEditor stores the control's state record in the editor's user data, and the previous
// procedure in Edit.PrevProc or, for a combo box's child, in that child's user data. Messages to
// either window pass through EditorMessage, which handles the keys and changes the control cares
// about and leaves the rest to the previous procedure. What happens is reported to the control as
// WM_COMMAND with kEditorId, so the edit itself is ended there and not here.
constexpr LPARAM kArrowKeyData = 0x500001;

LRESULT CALLBACK EditorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK EditorChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// A sent notification has been handled by the control when this returns; a posted one waits until
// the current message is finished. The editor's id is in the low word of wParam and the code in
// the high word.
void NotifyControl(HWND control, UINT code, HWND editor, bool post) {
    const WPARAM wp = MAKEWPARAM(kEditorId, code);
    if (post) ::PostMessageW(control, WM_COMMAND, wp, reinterpret_cast<LPARAM>(editor));
    else ::SendMessageW(control, WM_COMMAND, wp, reinterpret_cast<LPARAM>(editor));
}

// Whether an arrow key at the edge of the text ends the edit (TLX_ARROWEXIT).
bool ArrowLeavesEditor(const TreeListState& s, HWND hwnd, bool comboWindow, WPARAM key) {
    // With Shift held the arrows extend the selection, so they stay in the editor.
    if (!HasExStyle(s, TLX_ARROWEXIT) || (::GetKeyState(VK_SHIFT) & 0x8000)) return false;
    DWORD start = 0, end = 0;
    switch (key) {
        case VK_LEFT:
            if (comboWindow) return false;
            ::SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            // Both ends must be 0: with "abc" wholly selected (0 to 3), Left first collapses the
            // selection and only the next Left leaves.
            return start == 0 && end == 0;
        case VK_RIGHT: {
            if (comboWindow) return false;
            ::SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const auto length = static_cast<DWORD>(::SendMessageW(hwnd, EM_LINELENGTH, 0, 0));
            // The same rule at the other end: for five characters both ends must be 5, so a
            // selection from 0 to 5 stays. In an empty text Left and Right both leave at once.
            return start >= length && end >= length;
        }
        case VK_UP:
        case VK_DOWN:
            // A plain edit box has one line and no use for Up and Down, whereas a combo box needs
            // them for its list.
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
    // Read before any notification goes out, since the control may end the edit while handling
    // one. For a child message this is still the combo box, not hwnd.
    HWND editor = s.Edit.Window;
    switch (msg) {
        case WM_SETTEXT: {
            // The previous procedure runs first, so the control finds the new text already in
            // place when it is told.
            const LRESULT result = ::CallWindowProcW(previous, hwnd, msg, wp, lp);
            NotifyControl(control, kCodeTextSet, editor, false);
            return result;
        }
        case WM_GETDLGCODE:
            // Keeps a dialog's keyboard handling from taking Enter, Escape, Tab and the arrows
            // before they reach the editor.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                // Sent, not posted: the edit may be over on return, so the key is reported as
                // handled and nothing more touches the window.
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
            // Opens a closed list. Once it is open, Down falls through to the combo box, which
            // moves the selection itself.
            if (wp == VK_DOWN && s.Edit.Kind != 0 && !::SendMessageW(editor, CB_GETDROPPEDSTATE, 0, 0)) {
                ::SendMessageW(editor, CB_SHOWDROPDOWN, TRUE, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // Enter and Escape were dealt with at WM_KEYDOWN; the characters that follow them
            // would only make a single-line edit box beep.
            if (wp == VK_RETURN || wp == VK_ESCAPE) return 0;
            break;
        case WM_COMMAND:
            // Relays the two end codes when they reach the combo box as a parent; other commands,
            // such as its edit field's own notifications, must go to the system procedure.
            if (comboWindow && (HIWORD(wp) == kCodeCommit || HIWORD(wp) == kCodeCancel)) {
                NotifyControl(control, HIWORD(wp), editor, false);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            // Scrolls an open list one row per wheel notch, stopping at the top: row 1 with a
            // delta of 240 gives -1, clamped to 0. With the list closed the message passes on.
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
    // Kept in a local because handling the message may change s.Edit before the call below.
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
    // WM_NCDESTROY goes straight to the previous procedure, as does everything once the control
    // has no state record.
    if (!s || msg == WM_NCDESTROY) return ::CallWindowProcW(previous, hwnd, msg, wp, lp);
    bool handled = false;
    // comboWindow is false here because this window holds the text, so Left and Right can be
    // tested against its selection.
    const LRESULT result = EditorMessage(*s, hwnd, control, false, previous, msg, wp, lp, handled);
    return handled ? result : ::CallWindowProcW(previous, hwnd, msg, wp, lp);
}

}  // namespace

HWND CreateEditor(TreeListState& s, UINT kind, bool fullCell, BYTE align) {
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(s.Window, GWLP_HINSTANCE));
    LPCWSTR cls = L"EDIT";
    DWORD style = WS_CHILD | WS_BORDER | ES_AUTOHSCROLL;
    if (kind == 1 || kind == 2) {
        cls = L"COMBOBOX";
        // Replaces the edit box style entirely, as ES_ bits mean something else to a combo box.
        // The alignment is therefore applied to edit boxes alone.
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
    // The user data is set before the procedure is swapped: EditorProc finds the state through it
    // and would otherwise fall back to DefWindowProcW.
    s.Edit.PrevProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
    // A drop-down combo box keeps its text in a child edit field that receives the keys, so the
    // children need a procedure of their own.
    for (HWND child = ::GetWindow(editor, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR previous = ::SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorChildProc));
        ::SetWindowLongPtrW(child, GWLP_USERDATA, previous);
    }
    if (s.Edit.Kind) ::SendMessageW(editor, CB_RESETCONTENT, 0, 0);
    return editor;
}

bool EditorHasFocus(const TreeListState& s) {
    const HWND focus = ::GetFocus();
    // In a combo box with an edit field the focus is on the child, hence the IsChild test.
    return focus && s.Edit.Window && (focus == s.Edit.Window || ::IsChild(s.Edit.Window, focus));
}

void CaretFromPixels(HWND editor, HFONT font, LPCWSTR text, int length, int v, int& start, int& end) {
    // The whole text is the answer for each early exit or failed measurement; the caret replaces
    // it only when the point falls inside the text.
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
        // With three characters 10 pixels wide, v = 20 becomes 16 and fits 1; adding half of the
        // next character gives 21, which fits 2, so the caret goes after the second. v = 16
        // becomes 12, then 17, and stays after the first.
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

void TypeIntoEditor(const TreeListState& s, UINT ch) {
    // Sent directly, so the character is in the editor before this returns; the 1 is the repeat
    // count.
    if (s.Edit.Window) ::SendMessageW(s.Edit.Window, WM_CHAR, ch, 1);
}
