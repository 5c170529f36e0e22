#include "OstrevinDlg.h"

#include <memory>
#include <new>

#include "AboutDlg.h"
#include "KernelIf.h"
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

    return TRUE;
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
    m_TreeList.SetWindowPos(HWND_TOP, 11, 95, cx - 22, cy - 106, SWP_SHOWWINDOW);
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
