#include "OstrevinDlg.h"

#include <memory>
#include <new>
#include <utility>

#include "AboutDlg.h"
#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "ResultView.h"
#include "resource.h"

namespace {
constexpr wchar_t kErrorCaption[] = L"Ostrevin Error";
}  // namespace

BEGIN_MESSAGE_MAP(COstrevinDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BROWSE, OnBnClickedBrowse)
    ON_BN_CLICKED(IDC_RUN_QUERY, OnBnClickedRunQuery)
    ON_WM_CONTEXTMENU()
    ON_NOTIFY(TVN_KEYDOWN, IDC_TREELIST, OnResultViewKeyDown)
    ON_MESSAGE(WM_DPICHANGED, OnDpiChanged)
END_MESSAGE_MAP()

COstrevinDlg::COstrevinDlg(CWnd* parent) : CDialogEx(IDD_OSTREVIN_DIALOG, parent) {
    m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                              IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// The native table stays until the process ends, as the dialog that made it
// lives as long as the process.
COstrevinDlg::~COstrevinDlg() = default;

void COstrevinDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TREE, m_TreePlaceholder);
    DDX_Control(pDX, IDC_DIRECTORY, m_DirectoryEdit);
}

BOOL COstrevinDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    if (CMenu* sysMenu = CMenu::FromHandle(GetSystemMenu(FALSE))) {
        std::wstring about = LoadResourceString(IDS_ABOUTBOX);
        if (!about.empty()) {
            sysMenu->AppendMenu(MF_SEPARATOR);
            sysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_pKernelIf = CreateKernelIf();
    if (!m_pKernelIf) MessageBox(L"Unable to open kernel interface - permissions?", kErrorCaption, MB_OK);

    // Backup semantics let the survey open directories the user could not
    // otherwise list; failing to enable the privilege is not reported.
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        TOKEN_PRIVILEGES privileges{};
        ::LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &privileges.Privileges[0].Luid);
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        ::CloseHandle(token);
    }

    CreateResultView();
    return TRUE;
}

void COstrevinDlg::CreateResultView() {
    RECT rect;
    ::GetWindowRect(m_TreePlaceholder.m_hWnd, &rect);
    m_TreePlaceholder.ShowWindow(SW_HIDE);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    ::OffsetRect(&rect, -origin.x, -origin.y);

    RegisterTreeListClass(AfxGetInstanceHandle());
    m_TreeList.CreateEx(WS_EX_CLIENTEDGE, CTreeListCtrl::WindowClassName(), nullptr,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                            TVS_LINESATROOT | TVS_FULLROWSELECT,
                        rect, this, IDC_TREELIST);

    SetResultFont(TreeListWindowDpi(m_TreeList.m_hWnd));
    SetUpResultView(m_TreeList.m_hWnd);
    m_TreeList.UpdateWindow();
}

void COstrevinDlg::SetResultFont(UINT dpi) {
    CFont font;
    font.CreateFont(-::MulDiv(11, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, L"Courier New");
    m_TreeList.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
    std::swap(m_ResultFont.m_hObject, font.m_hObject);
}

// The dialog moves to the rectangle the system suggests for the new DPI.
// The result view gets a font made for that DPI, then rescales its own
// sizes; OnSize places it by the dialog units.
LRESULT COstrevinDlg::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    if (m_TreeList.m_hWnd) {
        SetResultFont(HIWORD(wParam));
        m_TreeList.SendMessage(WM_DPICHANGED, wParam, lParam);
    }
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

KernelIf::CKernelIf* COstrevinDlg::CreateKernelIf() {
    return new (std::nothrow) KernelIf::CKernelIf;
}

void COstrevinDlg::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(id, lParam);
    }
}

void COstrevinDlg::OnSize(UINT, int cx, int cy) {
    if (!m_TreeList.m_hWnd) return;
    // Margins of 11 pixels at the sides and bottom and 95 at the top (under
    // the path and the buttons) at 96 DPI, scaled to the dialog's DPI.
    const UINT dpi = TreeListWindowDpi(m_hWnd);
    const int side = ::MulDiv(11, static_cast<int>(dpi), 96);
    const int top = ::MulDiv(95, static_cast<int>(dpi), 96);
    m_TreeList.SetWindowPos(HWND_TOP, side, top, cx - 2 * side, cy - top - side, SWP_SHOWWINDOW);
}

void COstrevinDlg::OnPaint() {
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = ::GetSystemMetrics(SM_CXICON);
    int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR COstrevinDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void COstrevinDlg::OnBnClickedRunQuery() {
    m_TreeList.SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    std::wstring path = GetDlgItemText(IDC_DIRECTORY);

    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = path.data();
    auto root = reinterpret_cast<HTREEITEM>(
        m_TreeList.SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));

    // The whole survey runs here; the window repaints when it is over (or
    // while an error box runs its own loop).
    QueryDirectory(path, root);
}

void COstrevinDlg::QueryDirectory(const std::wstring& path, HTREEITEM parent) {
    Survey::CDirectorySurvey survey(m_pKernelIf, m_TreeList.m_hWnd,
                                    [this](const std::wstring& text) { ShowSurveyError(text); });
    survey.QueryDirectory(path, parent);
}

void COstrevinDlg::AddEntryRow(const std::wstring& path, const Survey::FILE_BOTH_DIR_INFORMATION& record,
                               HTREEITEM parent) {
    Survey::CDirectorySurvey survey(m_pKernelIf, m_TreeList.m_hWnd,
                                    [this](const std::wstring& text) { ShowSurveyError(text); });
    survey.AddEntryRow(path, record, parent);
}

void COstrevinDlg::ShowSurveyError(const std::wstring& text) {
    MessageBox(text.c_str(), kErrorCaption, MB_OK);
}

void COstrevinDlg::OnBnClickedBrowse() {
    std::wstring chosen;
    try {
        if (PickFolder(GetDlgItemText(IDC_DIRECTORY), &chosen)) SetDlgItemText(IDC_DIRECTORY, chosen.c_str());
    } catch (...) {
        // A picker that fails leaves the path box as it was.
    }
}

bool COstrevinDlg::PickFolder(const std::wstring& initial, std::wstring* chosen) {
    CFolderPickerDialog picker(initial.c_str(), 0, nullptr);
    if (picker.DoModal() != IDOK) return false;
    *chosen = picker.GetPathName();
    return true;
}
