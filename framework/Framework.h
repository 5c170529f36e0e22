// The thin application framework: the few classes and operations the
// application and the tree-list wrapper use, under their familiar names.
// A message map is a table of (message, notification code, control id,
// handler) entries searched in declaration order, then the base class's.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

// The framework's help command.
#define ID_HELP 0xE146

class CCmdTarget;
class CWnd;
class CDataExchange;

// ---------------------------------------------------------------------------
// Message maps

using MessageHandler = LRESULT (*)(CCmdTarget* self, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    UINT code;      // WM_COMMAND: the notification code (HIWORD of wParam); WM_NOTIFY: NMHDR code
    UINT id;        // WM_COMMAND: the control or command id (LOWORD of wParam); WM_NOTIFY: NMHDR idFrom
    MessageHandler handler;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;   // ends with an entry whose handler is null
};

#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const MessageMap* GetThisMessageMap();               \
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                  \
    const MessageMap* theClass::GetThisMessageMap() {           \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass;                         \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                       \
            {0, 0, 0, nullptr}};                                \
        static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                            \
    }

#define FW_THIS(w) static_cast<ThisClass*>(w)

#define ON_WM_SYSCOMMAND()                                                           \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* w, WPARAM wp, LPARAM lp) -> LRESULT {             \
         FW_THIS(w)->OnSysCommand(static_cast<UINT>(wp), lp); return 0; }},
#define ON_WM_SIZE()                                                                 \
    {WM_SIZE, 0, 0, [](CCmdTarget* w, WPARAM wp, LPARAM lp) -> LRESULT {                   \
         FW_THIS(w)->OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)),  \
                            static_cast<short>(HIWORD(lp))); return 0; }},
#define ON_WM_PAINT()                                                                \
    {WM_PAINT, 0, 0, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {                        \
         FW_THIS(w)->OnPaint(); return 0; }},
#define ON_WM_QUERYDRAGICON()                                                        \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {                \
         return reinterpret_cast<LRESULT>(FW_THIS(w)->OnQueryDragIcon()); }},
#define ON_MESSAGE(message, memberFn)                                                \
    {message, 0, 0, [](CCmdTarget* w, WPARAM wp, LPARAM lp) -> LRESULT {                   \
         return FW_THIS(w)->memberFn(wp, lp); }},
#define ON_BN_CLICKED(id, memberFn)                                                  \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { \
         FW_THIS(w)->memberFn(); return 0; }},
#define ON_COMMAND(id, memberFn)                                                     \
    {WM_COMMAND, 0, static_cast<UINT>(id), [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { \
         FW_THIS(w)->memberFn(); return 0; }},
// WM_CONTEXTMENU: the window clicked (or the focus window for a key) and the
// screen position, (-1, -1) when the menu was asked for by a key.
#define ON_WM_CONTEXTMENU()                                                          \
    {WM_CONTEXTMENU, 0, 0, [](CCmdTarget* w, WPARAM wp, LPARAM lp) -> LRESULT {            \
         FW_THIS(w)->OnContextMenu(reinterpret_cast<HWND>(wp),                       \
                                   POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))}); return 0; }},
// WM_NOTIFY with one code from one control; the handler sets the result.
#define ON_NOTIFY(notifyCode, id, memberFn)                                          \
    {WM_NOTIFY, static_cast<UINT>(notifyCode), static_cast<UINT>(id),                \
     [](CCmdTarget* w, WPARAM, LPARAM lp) -> LRESULT {                               \
         LRESULT result = 0;                                                         \
         FW_THIS(w)->memberFn(reinterpret_cast<NMHDR*>(lp), &result); return result; }},

// ---------------------------------------------------------------------------
// Message targets: windows and the application

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the message map for one message; true when a handler took it and
    // did not ask for the default handling.
    bool DispatchMessageMap(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    // From inside a handler: let the default procedure handle the message
    // being dispatched.
    void Default() { m_wantDefault = true; }

private:
    bool m_wantDefault = false;
};

// ---------------------------------------------------------------------------
// Windows

class CWnd : public CCmdTarget {
public:

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Wraps CreateWindowExW; rect is in the parent's client coordinates.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id);

    // Owned by this window, application-modal.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    std::wstring GetDlgItemText(int id) const;
    void SetDlgItemText(int id, LPCWSTR text);
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::SendMessageW(m_hWnd, msg, wp, lp);
    }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(RECT* rc) const { ::GetClientRect(m_hWnd, rc); }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(icon)));
    }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
};

class CEdit : public CWnd {};
class CTreeCtrl : public CWnd {};

class CMenu {
public:
    HMENU m_hMenu = nullptr;
    static CMenu* FromHandle(HMENU menu);
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR item = nullptr) {
        return ::AppendMenuW(m_hMenu, flags, id, item);
    }
};

// ---------------------------------------------------------------------------
// Data exchange: binds a dialog's controls to window members.

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// ---------------------------------------------------------------------------
// Dialogs

class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr)
        : m_templateId(templateId), m_pParentWnd(parent) {}

    // Runs the dialog from its resource template, owned by the parent or
    // else by the application's main window; returns the value passed to
    // EndDialog (IDOK, IDCANCEL) or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result) { ::EndDialog(m_hWnd, result); }

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnPaint() { Default(); }

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    UINT m_templateId;
    CWnd* m_pParentWnd;
};

// The shell's folder picker.
class CFolderPickerDialog {
public:
    explicit CFolderPickerDialog(LPCWSTR initialFolder = nullptr, DWORD flags = 0,
                                 CWnd* parent = nullptr);
    INT_PTR DoModal();
    std::wstring GetPathName() const { return m_path; }

private:
    std::wstring m_initial;
    CWnd* m_parent;
    std::wstring m_path;
};

// ---------------------------------------------------------------------------
// Drawing

class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    HDC m_hDC;

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
};

class CFont {
public:
    CFont() = default;
    ~CFont() { if (m_hObject) ::DeleteObject(m_hObject); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                    BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR faceName);
    operator HFONT() const { return m_hObject; }
    HFONT m_hObject = nullptr;
};

// ---------------------------------------------------------------------------
// Application

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    virtual BOOL InitInstance() { return TRUE; }
    void SetRegistryKey(LPCWSTR key) { m_registryKey = key; }
    void OnHelp() {}

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    std::wstring m_registryKey;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// Loads a string resource of the module; empty when it does not exist.
std::wstring LoadResourceString(UINT id);

// Present while dialogs run; nothing is called on it.
class CShellManager {};

class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
    template <class Manager> static void SetDefaultManager() { s_default = &Manager::Instance(); }
    static CMFCVisualManager* GetInstance() { return s_default; }

private:
    static CMFCVisualManager* s_default;
};

// Draws the framework's own windows in the system's look.
class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    static CMFCVisualManagerWindows& Instance();
};

// The process entry: runs the one application object's InitInstance.
int AfxWinMain(HINSTANCE instance);
