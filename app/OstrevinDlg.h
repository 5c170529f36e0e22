// The main dialog: the path box, "Browse...", "Run Query" and the result view.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "Framework.h"
#include "TreeListCtrl.h"

namespace KernelIf { class CKernelIf; }
namespace Survey { class CDirectorySurvey; struct SurveyTotals; }

// The caption of the program's error boxes.
inline constexpr wchar_t kErrorCaption[] = L"Ostrevin Error";

class COstrevinDlg : public CDialogEx {
public:
    explicit COstrevinDlg(CWnd* parent = nullptr);
    ~COstrevinDlg() override;

    HICON m_hIcon;
    KernelIf::CKernelIf* m_pKernelIf = nullptr;
    CTreeListCtrl m_TreeList;     // the result view, control 1004
    CTreeCtrl m_TreePlaceholder;
    CEdit m_DirectoryEdit;
    // The folder of the command line: put in the path box and surveyed
    // once the dialog is up. Empty: the dialog starts with an empty box.
    std::wstring m_startFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedBrowse();
    // "Run Query" starts a survey; while one runs the button reads "Stop"
    // and stops it.
    void OnBnClickedRunQuery();
    // The result view's context menu and Ctrl+C (ResultViewCommands.cpp).
    void OnContextMenu(HWND window, POINT screen);
    void OnResultViewKeyDown(NMHDR* hdr, LRESULT* result);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
    // While a survey runs, Escape stops it and closing the dialog (or
    // Enter) stops it and then ends the dialog.
    void OnOK() override;
    void OnCancel() override;
    void OnClose();

    // The result view: the tree-list over the placeholder, with its font,
    // six columns and extended styles.
    void CreateResultView();
    // Gives the result view its "Courier New" of 11 pixels at 96 DPI, made
    // for `dpi`; the font it had before is deleted.
    void SetResultFont(UINT dpi);
    // Lists the directory at path under the row parent, recursively, with
    // the dialog's messages handled between records; errors are shown in
    // message boxes owned by the dialog.
    void QueryDirectory(const std::wstring& path, HTREEITEM parent);
    void ShowSurveyError(const std::wstring& text);

    // Seams: how the native table is obtained and how a folder is picked.
    // They default to the real table and the shell's folder picker.
    virtual KernelIf::CKernelIf* CreateKernelIf();
    virtual bool PickFolder(const std::wstring& initial, std::wstring* chosen);
    // Seam: the file an export goes to; the system's save dialog by default.
    virtual bool PickExportFile(std::wstring* fileName);

    DECLARE_MESSAGE_MAP()

private:
    // The clock of a running survey, in milliseconds of GetTickCount64.
    struct SurveyClock {
        ULONGLONG start = 0;
        ULONGLONG pumped = 0;     // the dialog's messages were last handled
        ULONGLONG shown = 0;      // the progress was last shown
        bool viewShown = false;   // the result view was on the screen when the survey began
    };
    bool PaceSurvey(const Survey::CDirectorySurvey& survey, SurveyClock& clock);
    void PumpMessages();
    void ShowProgress(const Survey::SurveyTotals& totals, std::wstring_view directory);
    void ShowSummary(const Survey::SurveyTotals& totals, ULONGLONG milliseconds);
    void StopSurvey(INT_PTR endWith);

    CFont m_ResultFont;  // the result view's font, alive as long as the view
    bool m_surveying = false;
    bool m_stopRequested = false;
    INT_PTR m_endAfterSurvey = 0;  // not 0: the dialog ends with this once the survey has stopped
};
