/*
 * Wraps Win32 windows, dialogs, menus, fonts and the shell's folder picker in small C++ classes
 * whose messages are routed through static tables. A dialog's window stores a pointer to its
 * object; the dialog procedure reads it back, searches that object's chain of tables, then falls
 * back to the OK and Cancel handlers or the application's table. One global pointer, set when the
 * application object is constructed, supplies the module handle, the default dialog owner and that
 * last table. The application object must therefore exist before AfxWinMain runs.
 */
#include "Framework.h"

#include <shobjidl.h>

#include <vector>

namespace {
CWinApp* g_app = nullptr;
}  // namespace

// ---------------------------------------------------------------------------
// Message maps

const MessageMap* CCmdTarget::GetThisMessageMap() {
    // A null handler ends the scan of a table, so this root table matches nothing. Its null base
    // in turn ends the walk up the chain.
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

// Commands and notifications must match both identifier and code; other messages match on their
// number alone. For WM_COMMAND with wp = 0x000103E9, the entry needs id 1001 and code 1.
static bool EntryMatches(const MessageMapEntry& e, UINT msg, WPARAM wp, LPARAM lp) {
    if (e.message != msg) return false;
    if (msg == WM_COMMAND) return e.id == LOWORD(wp) && e.code == HIWORD(wp);
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        return hdr && e.id == hdr->idFrom && e.code == hdr->code;
    }
    return true;
}

// Searches the most derived table first, so a derived entry hides a base entry for the same
// message. The first match ends the search even if its handler asks for default processing, which
// makes this return false although *result has been written.
bool CCmdTarget::DispatchMessageMap(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->handler; ++e) {
            if (!EntryMatches(*e, msg, wp, lp)) continue;
            // A handler can send messages that dispatch on this same object. Saving the flag and
            // restoring it afterwards keeps the nested dispatch from changing the outer handler's
            // answer.
            bool outer = m_wantDefault;
            m_wantDefault = false;
            *result = e->handler(this, wp, lp);
            bool handled = !m_wantDefault;
            m_wantDefault = outer;
            return handled;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Windows

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    // Win32 wants a size, not a far corner: a rect of (10, 20, 110, 50) becomes 100 by 30. The
    // menu parameter carries the control id for child windows.
    m_hWnd = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top,
                               parent ? parent->m_hWnd : nullptr,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               AfxGetInstanceHandle(), nullptr);
    return m_hWnd != nullptr;
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    // MB_APPLMODAL is zero, so the caller's flags pass through unchanged.
    return ::MessageBoxW(m_hWnd, text, caption, type | MB_APPLMODAL);
}

std::wstring CWnd::GetDlgItemText(int id) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    int length = item ? ::GetWindowTextLengthW(item) : 0;
    // The extra element takes the terminator that GetWindowTextW writes: "abc" needs four, and
    // three are copied. A missing control gives an empty string.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = item ? ::GetWindowTextW(item, text.data(), length + 1) : 0;
    // The reported length may exceed the real one, so the string is cut to what was copied.
    text.resize(static_cast<size_t>(copied));
    return text;
}

void CWnd::SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }

CMenu* CMenu::FromHandle(HMENU menu) {
    // Menus are plain handles here; one wrapper per thread is enough for the
    // short-lived uses (append to the system menu).
    thread_local CMenu wrapper;
    // This redirects the wrapper an earlier call on this thread returned, so use the pointer
    // before asking for another menu.
    wrapper.m_hMenu = menu;
    return menu ? &wrapper : nullptr;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Binds once; later exchanges leave an attached control alone.
    if (!control.m_hWnd) control.m_hWnd = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
}

// ---------------------------------------------------------------------------
// Dialogs

BEGIN_MESSAGE_MAP(CDialogEx, CWnd)
END_MESSAGE_MAP()

INT_PTR CDialogEx::DoModal() {
    // Without a parent of its own a dialog is owned by the main window, so
    // that it is modal to it.
    CWnd* parentWnd = m_pParentWnd;
    // The main window may itself be this dialog, and it cannot be its own owner.
    if (!parentWnd && g_app && g_app->m_pMainWnd != this) parentWnd = g_app->m_pMainWnd;
    HWND parent = parentWnd ? parentWnd->m_hWnd : nullptr;
    INT_PTR result = ::DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_templateId),
                                       parent, DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return result;
}

BOOL CDialogEx::OnInitDialog() {
    // Runs the first data exchange, which is where DDX_Control can bind controls. An override must
    // call this before using them.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialogEx::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

// Messages whose dialog-procedure result is the answer itself rather than
// "handled" with the answer in DWLP_MSGRESULT.
static bool ReturnsDirectly(UINT msg) {
    switch (msg) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: case WM_COMPAREITEM: case WM_VKEYTOITEM:
    case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

INT_PTR CALLBACK CDialogEx::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* dlg = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        // DoModal passed the object as the creation parameter. The pointer and handle are both
        // stored before OnInitDialog, which already looks up controls through the handle.
        dlg = reinterpret_cast<CDialogEx*>(lp);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        dlg->m_hWnd = hwnd;
        return dlg->OnInitDialog();
    }
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is attached
    // yet.
    if (!dlg) return FALSE;

    LRESULT result = 0;
    // The map comes first, so a class can replace the OK and Cancel handling below with its own
    // entries.
    if (dlg->DispatchMessageMap(msg, wp, lp, &result)) {
        if (ReturnsDirectly(msg)) return static_cast<INT_PTR>(result);
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == 0) {
        // Enter, Escape, closing the window and OK/Cancel buttons end the
        // dialog; other commands from menus go to the application's map.
        switch (LOWORD(wp)) {
        case IDOK: dlg->OnOK(); return TRUE;
        case IDCANCEL: dlg->OnCancel(); return TRUE;
        default:
            // A zero lp means a menu sent the command; a control would pass its window handle.
            if (lp == 0 && g_app && g_app->DispatchMessageMap(msg, wp, lp, &result)) return TRUE;
        }
    }
    if (msg == WM_NCDESTROY) dlg->m_hWnd = nullptr;
    return FALSE;
}

// ---------------------------------------------------------------------------
// Folder picker: the shell's file dialog in folder-picking mode.

CFolderPickerDialog::CFolderPickerDialog(LPCWSTR initialFolder, DWORD, CWnd* parent)
    : m_initial(initialFolder ? initialFolder : L""), m_parent(parent) {}

INT_PTR CFolderPickerDialog::DoModal() {
    HRESULT comInit = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Stays IDCANCEL unless a path is actually obtained, so every failure looks like a
    // cancellation to the caller.
    INT_PTR result = IDCANCEL;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
        DWORD options = 0;
        dialog->GetOptions(&options);
        // Adds to the dialog's default options instead of replacing them. Restricting the choice
        // to the file system is what lets the result be read as a path below.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
        if (!m_initial.empty()) {
            IShellItem* folder = nullptr;
            // An initial folder that cannot be resolved is skipped, and the dialog opens at its
            // own default.
            if (SUCCEEDED(::SHCreateItemFromParsingName(m_initial.c_str(), nullptr, IID_IShellItem,
                                                        reinterpret_cast<void**>(&folder)))) {
                dialog->SetFolder(folder);
                folder->Release();
            }
        }
        // Cancelling makes Show return a failure code.
        if (SUCCEEDED(dialog->Show(m_parent ? m_parent->m_hWnd : nullptr))) {
            IShellItem* chosen = nullptr;
            if (SUCCEEDED(dialog->GetResult(&chosen))) {
                PWSTR path = nullptr;
                if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                    m_path = path;
                    ::CoTaskMemFree(path);
                    result = IDOK;
                }
                chosen->Release();
            }
        }
        dialog->Release();
    }
    // S_FALSE, for COM already initialised on this thread, also counts as success and needs its
    // matching call. A failed initialisation must not be balanced. The dialog has been released by
    // now, as it must be.
    if (SUCCEEDED(comInit)) ::CoUninitialize();
    return result;
}

// ---------------------------------------------------------------------------
// Drawing

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                       BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCWSTR faceName) {
    // Creating again replaces the font, so handles taken from this object earlier become invalid.
    if (m_hObject) ::DeleteObject(m_hObject);
    m_hObject = ::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                              strikeOut, charSet, outPrecision, clipPrecision, quality,
                              pitchAndFamily, faceName);
    return m_hObject != nullptr;
}

// ---------------------------------------------------------------------------
// Application

CWinApp::CWinApp(LPCWSTR) { g_app = this; }

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
    // Before AfxWinMain stores the instance, the executable's own module serves.
    if (g_app && g_app->m_hInstance) return g_app->m_hInstance;
    return ::GetModuleHandleW(nullptr);
}

std::wstring LoadResourceString(UINT id) {
    const wchar_t* text = nullptr;
    // With a length of 0, LoadStringW hands out a read-only pointer to the
    // resource itself and returns its length.
    int length = ::LoadStringW(AfxGetInstanceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    // Resource strings are not null-terminated, so the copy must use the returned length. A
    // missing string gives an empty one.
    return length > 0 && text ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

CMFCVisualManager* CMFCVisualManager::s_default = nullptr;

CMFCVisualManagerWindows& CMFCVisualManagerWindows::Instance() {
    static CMFCVisualManagerWindows manager;
    return manager;
}

int AfxWinMain(HINSTANCE instance) {
    if (!g_app) return 1;
    // Set before InitInstance so that dialogs and strings loaded there come from this module.
    g_app->m_hInstance = instance;
    // The program's only main loop is its modal dialog: InitInstance
    // returns false when it has run, and the process ends.
    g_app->InitInstance();
    return 0;
}
