// The main dialog: the path box, "Browse...", "Run Query" and the result view.
#pragma once

#include <string>

#include "Framework.h"

namespace KernelIf { class CKernelIf; }

class COstrevinDlg : public CDialogEx {
public:
    explicit COstrevinDlg(CWnd* parent = nullptr);
    ~COstrevinDlg() override;

    HICON m_hIcon;
    KernelIf::CKernelIf* m_pKernelIf = nullptr;
    CWnd m_TreeList;              // the result view, control 1004
    CTreeCtrl m_TreePlaceholder;
    CEdit m_DirectoryEdit;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedBrowse();

    // Seams: how the native table is obtained and how a folder is picked.
    // They default to the real table and the shell's folder picker.
    virtual KernelIf::CKernelIf* CreateKernelIf();
    virtual bool PickFolder(const std::wstring& initial, std::wstring* chosen);

    DECLARE_MESSAGE_MAP()
};
