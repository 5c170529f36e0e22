// The main dialog: the path box, "Browse...", "Run Query" and the result view.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EntryRecord.h"
#include "Framework.h"
#include "RowFinder.h"
#include "CompareView.h"
#include "RowReader.h"
#include "RowRecords.h"
#include "RowOrder.h"
#include "SavedSurvey.h"
#include "Settings.h"
#include "TreeListCtrl.h"
#include "ViewColumns.h"

class CPathCompletion;

namespace KernelIf { class CKernelIf; }
namespace Survey { class CBackgroundSurvey; class SavedSurveyFile; struct SurveyTotals; }

// The caption of the program's error boxes.
inline constexpr wchar_t kErrorCaption[] = L"Ostrevin Error";

// A file the program opens as a saved survey (from its command line or a
// drop) rather than surveying its folder: an existing file named *.jsonl.
bool IsSavedSurveyFile(const std::wstring& path);

class COstrevinDlg : public CDialogEx {
public:
    explicit COstrevinDlg(CWnd* parent = nullptr);
    ~COstrevinDlg() override;

    // Where the window's placement, the column widths and the recent paths
    // are read at start and kept: a key under HKEY_CURRENT_USER. Set before
    // the dialog runs; without it nothing is remembered.
    void RememberIn(std::wstring keyPath) { m_settings = Settings::CStore(std::move(keyPath)); }

    HICON m_hIcon;
    KernelIf::CKernelIf* m_pKernelIf = nullptr;
    CTreeListCtrl m_TreeList;     // the result view, control 1004
    CTreeCtrl m_TreePlaceholder;
    CEdit m_DirectoryEdit;
    // The folder of the command line: put in the path box and surveyed
    // once the dialog is up. Empty: the dialog starts with an empty box.
    std::wstring m_startFolder;

    // Shows the saved survey in file (JSON lines, as the console writes
    // them with --fields all) in the result view, as a survey is shown,
    // without reading the disk it was taken of; a damaged file is shown up
    // to its first bad line, which the status line names.
    void OpenSavedSurvey(const std::wstring& file);
    // Marks the rows of the survey on view with their differences from the
    // saved survey in file (see CCompareView), and says how many there are
    // in the status line; a file that cannot be read is told in a message
    // box.
    void CompareWith(const std::wstring& file);
    // Shows only the rows that differ (with their ancestors), or all again.
    void ShowDifferencesOnly(bool on);
    // Writes the survey shown to file as a saved survey (SaveSurvey.cpp):
    // the line describing it, then each row's line as the console writes
    // it with --format jsonl --fields all, in the order the survey listed
    // them. Through a temporary file beside it that replaces file once
    // complete; 0 or the system's error code.
    DWORD SaveSurvey(const std::wstring& file);
    // The text a cell of the view gives the copies and the export where it
    // is not the text shown: the exact values of the record's columns.
    CRowReader::CellText ExportedCells() const;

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
    // The find bar above the result view (FindBar.cpp). Ctrl+F opens it,
    // Enter and F3 go to the next match, Shift+F3 to the previous one,
    // Escape closes it; "Filter" shows only the matches and their
    // ancestors.
    void OpenFindBar();
    void CloseFindBar();
    void OnFindNext();
    void OnFindPrevious();
    void OnFindOption();
    void OnFindAttributes();
    void OnFindFilter();
    void OnFindClose();
    // Ctrl+F, F3 and Shift+F3 from any control; true when the key was one.
    bool OnFindKey(UINT key);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    // A folder dropped on the window is surveyed; a file, its folder.
    LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    // The settings are kept as the window goes.
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    // The status line shows the full path of the selected row.
    void OnResultViewSelChanged(NMHDR* hdr, LRESULT* result);
    void OnHeaderClick(NMHDR* hdr, LRESULT* result);
    void OnResultViewTip(NMHDR* hdr, LRESULT* result);
    // The header's menu: the order of the rows, then the columns to show.
    bool ShowHeaderMenu(HWND window, POINT screen);
    // The texts of the record's columns, made when the view draws them.
    void OnResultViewDispInfo(NMHDR* hdr, LRESULT* result);
    // "Save survey…" (Ctrl+S) and "Open survey…" (Ctrl+O), with the file
    // dialogs and the reports of failures (SaveSurvey.cpp).
    void OnSaveSurvey();
    void OnOpenSurvey();
    // Ctrl+S and Ctrl+O from any control; true when the key was one.
    bool OnFileKey(UINT key);
    bool CanSaveSurvey() const;
    // F5, from any control of the dialog: the last survey again.
    void OnRefresh();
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
    // Seam: the saved survey to write (save) or to open; the system's file
    // dialogs by default.
    virtual bool PickSurveyFile(bool save, std::wstring* fileName);
    // Seam: shows the file manager with the entry at path selected.
    virtual void OpenInFileManager(const std::wstring& path);

    // Surveys path as "Run Query" would with path in the path box; while a
    // survey runs, it is stopped and path surveyed after it.
    void SurveyPath(const std::wstring& path);
    void OnOpenStartFile();
    void ClearResultView();
    // The description of a survey of path as it starts, and as it ends.
    void BeginDescription(const std::wstring& path);
    void EndDescription(const Survey::SurveyTotals& totals);

    DECLARE_MESSAGE_MAP()

private:
    // The clock of a running survey, in milliseconds of GetTickCount64.
    struct SurveyClock {
        ULONGLONG start = 0;
        ULONGLONG pumped = 0;     // the dialog's messages were last handled
        ULONGLONG shown = 0;      // the progress was last shown
        bool viewShown = false;   // the result view was on the screen when the survey began
    };
    // Where a control sits at the dialog's first size, and what it does as
    // the dialog grows or shrinks: keep its place, keep its place from the
    // right edge, or stretch with the width.
    enum class Anchor { Stay, Right, Stretch };
    struct AnchoredControl {
        int id;
        Anchor anchor;
        RECT rect;
    };
    void CaptureLayout();
    void ArrangeControls(int cx);
    SIZE MinimumWindowSize() const;
    void RestoreSettings();
    void KeepSettings();
    void AttachCompletion();
    static LRESULT CALLBACK DialogKeySubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR dialog);
    // Runs surveys, path first, then any asked for while one ran.
    void RunSurveys(std::wstring path);

    void PaceSurvey(const Survey::CBackgroundSurvey& survey, SurveyClock& clock);
    // The threads a survey of path reads with: the dialog's setting, or
    // by default as many as suit the path's volume.
    unsigned SurveyThreads(const std::wstring& path) const;
    void FillThreadChoices(unsigned chosen);
    bool MapSavedSurvey(const std::wstring& file, Survey::SavedSurveyFile& mapped);
    // The information classes offered, by name, and the one chosen.
    void FillClassChoices(Survey::InfoClass chosen);
    Survey::InfoClass ChosenInfoClass() const;
    void PumpMessages();
    void ShowProgress(const Survey::SurveyTotals& totals, std::wstring_view directory);
    void ShowSummary(const Survey::SurveyTotals& totals, ULONGLONG milliseconds);
    void StopSurvey(INT_PTR endWith);
    bool FocusInFindBar() const;
    RowQuery FindQuery() const;
    void FindStep(bool backward);
    // Applies the filter of the bar's query, or clears it, as "Filter" says.
    void UpdateFilter();
    void ShowFindNote(const std::wstring& note);
    // Forgets the filter of rows that are gone (a new survey).
    void ResetFindBar();

    CFont m_ResultFont;  // the result view's font, alive as long as the view
    CRowOrder m_rowOrder;  // the order of the result view's rows
    CRowFinder m_rowFinder;  // finds and filters the result view's rows
    CRowRecords m_rowRecords;  // every field of the result view's rows
    CCompareView m_compare;    // the differences from an older survey, when shown
    CViewColumns m_viewColumns;  // the columns the result view shows
    std::wstring m_dispText;   // the text of a record's cell lent to the view
    // The survey shown, as a saved survey describes it (an opened one's
    // own description); present once a survey has ended or was opened.
    Survey::SavedDescription m_description;
    bool m_findBarOpen = false;
    RowConditions m_findConditions;  // the attributes chosen in the find bar
    std::wstring m_filteredText;     // the pattern of the filter last applied
    bool m_surveying = false;
    bool m_stopRequested = false;
    INT_PTR m_endAfterSurvey = 0;  // not 0: the dialog ends with this once the survey has stopped
    std::optional<std::wstring> m_nextSurvey;  // asked for while a survey ran
    std::optional<std::wstring> m_lastSurvey;  // the path of the last survey

    Settings::CStore m_settings;
    std::vector<std::wstring> m_recentPaths;   // most recent first
    std::vector<AnchoredControl> m_layout;
    int m_layoutWidth = 0;          // the client width the layout was captured at
    CPathCompletion* m_completionSource = nullptr;
    IUnknown* m_completion = nullptr;
    bool m_comInitialized = false;
};
