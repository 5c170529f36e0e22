// The main dialog: the path box, "Browse...", "Run Query" and the result view.
#pragma once

#include <string>

#include "Framework.h"
#include "TreeListCtrl.h"

namespace KernelIf { class CKernelIf; }
namespace Survey { struct FILE_BOTH_DIR_INFORMATION; }

class COstrevinDlg : public CDialogEx {
public:
    explicit COstrevinDlg(CWnd* parent = nullptr);
    ~COstrevinDlg() override;

    HICON m_hIcon;
    KernelIf::CKernelIf* m_pKernelIf = nullptr;
    CTreeListCtrl m_TreeList;     // the result view, control 1004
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
    void OnBnClickedRunQuery();
    // The result view's context menu and Ctrl+C (ResultViewCommands.cpp).
    void OnContextMenu(HWND window, POINT screen);
    void OnResultViewKeyDown(NMHDR* hdr, LRESULT* result);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

    // The result view: the tree-list over the placeholder, with its font,
    // six columns and extended styles.
    void CreateResultView();
    // Gives the result view its "Courier New" of 11 pixels at 96 DPI, made
    // for `dpi`; the font it had before is deleted.
    void SetResultFont(UINT dpi);
    // Lists the directory at path under the row parent, recursively; errors
    // are shown in message boxes owned by the dialog.
    void QueryDirectory(const std::wstring& path, HTREEITEM parent);
    // Adds the row of one directory entry under parent.
    void AddEntryRow(const std::wstring& path, const Survey::FILE_BOTH_DIR_INFORMATION& record, HTREEITEM parent);
    void ShowSurveyError(const std::wstring& text);

    // Seams: how the native table is obtained and how a folder is picked.
    // They default to the real table and the shell's folder picker.
    virtual KernelIf::CKernelIf* CreateKernelIf();
    virtual bool PickFolder(const std::wstring& initial, std::wstring* chosen);
    // Seam: the file an export goes to; the system's save dialog by default.
    virtual bool PickExportFile(std::wstring* fileName);

    DECLARE_MESSAGE_MAP()

private:
    CFont m_ResultFont;  // the result view's font, alive as long as the view
};
