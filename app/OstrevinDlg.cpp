#include "OstrevinDlg.h"

#include <shellapi.h>

#include <memory>
#include <new>
#include <utility>

#include "AboutDlg.h"
#include "BackgroundSurvey.h"
#include "DirectorySurvey.h"
#include "SurveyEngine.h"
#include "FileServices.h"
#include "Formatting.h"
#include "KernelIf.h"
#include "PathCompletion.h"
#include "ResultView.h"
#include "SavedSurvey.h"
#include "TextRowSink.h"
#include "DirectoryTotals.h"
#include "SurveyCompare.h"
#include "TreeListSink.h"
#include "resource.h"

namespace {

// A survey handles the dialog's messages at least this often, and shows its
// progress (and the rows so far) at least this often, in milliseconds.
constexpr ULONGLONG kPumpEvery = 30;
constexpr ULONGLONG kShowEvery = 200;
// The longest the dialog's messages are handled at a time.
constexpr ULONGLONG kPumpFor = 15;
// The longest the survey's rows go into the view at a time.
constexpr DWORD kDeliverFor = 30;

// A count with its thousands separated by commas.
std::wstring Grouped(unsigned long long n) {
    std::wstring digits = std::to_wstring(n);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, L',');
    return digits;
}

std::wstring Counts(const Survey::SurveyTotals& totals) {
    return Grouped(totals.entries) + L" entries, " + Grouped(totals.directories) + L" directories, " +
           Grouped(totals.errors) + L" errors";
}

// "Reading " and the directory, shortened in the middle to the width of the
// status line ("Reading Z:\…\deep\folder") so that a deep path neither
// wraps out of the status's two lines nor hides the folder being read. The
// path's first part (drive or server) and as much of its end as fits are
// kept, the end cut at a backslash where one is left.
std::wstring ReadingLine(HWND label, std::wstring_view directory) {
    std::wstring line = L"Reading " + std::wstring(directory);
    RECT client;
    HDC dc = ::GetDC(label);
    if (!dc || !::GetClientRect(label, &client)) {
        if (dc) ::ReleaseDC(label, dc);
        return line;
    }
    const HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    const auto fits = [&](const std::wstring& text) {
        SIZE size{};
        return ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) &&
               size.cx <= client.right - client.left;
    };
    if (!fits(line)) {
        const size_t pathStart = line.size() - directory.size();
        const size_t separator = line.find(L'\\', line.find_first_not_of(L'\\', pathStart));
        const std::wstring head = line.substr(0, separator == std::wstring::npos ? pathStart : separator + 1) + L"\u2026";
        // The longest end that fits after the head.
        size_t low = 0, high = line.size() - head.size() + 1;
        while (low + 1 < high) {
            const size_t mid = (low + high) / 2;
            if (fits(head + line.substr(line.size() - mid))) low = mid;
            else high = mid;
        }
        std::wstring tail = line.substr(line.size() - low);
        if (const size_t cut = tail.find(L'\\'); cut != std::wstring::npos && cut != 0) tail.erase(0, cut);
        line = head + tail;
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(label, dc);
    return line;
}

}  // namespace

bool IsSavedSurveyFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    constexpr std::wstring_view kSuffix = L".jsonl";
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           path.size() > kSuffix.size() &&
           ::CompareStringOrdinal(path.c_str() + path.size() - kSuffix.size(), static_cast<int>(kSuffix.size()),
                                  kSuffix.data(), static_cast<int>(kSuffix.size()), TRUE) == CSTR_EQUAL;
}


BEGIN_MESSAGE_MAP(COstrevinDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BROWSE, OnBnClickedBrowse)
    ON_BN_CLICKED(IDC_RUN_QUERY, OnBnClickedRunQuery)
    ON_BN_CLICKED(IDC_OPEN_SAVED, OnOpenStartFile)
    ON_BN_CLICKED(IDC_FIND_NEXT, OnFindNext)
    ON_BN_CLICKED(IDC_FIND_PREVIOUS, OnFindPrevious)
    ON_BN_CLICKED(IDC_FIND_MATCHCASE, OnFindOption)
    ON_BN_CLICKED(IDC_FIND_WHOLENAME, OnFindOption)
    ON_BN_CLICKED(IDC_FIND_ATTRIBUTES, OnFindAttributes)
    ON_BN_CLICKED(IDC_FIND_FILTER, OnFindFilter)
    ON_BN_CLICKED(IDC_FIND_CLOSE, OnFindClose)
    ON_WM_CONTEXTMENU()
    ON_NOTIFY(TVN_KEYDOWN, IDC_TREELIST, OnResultViewKeyDown)
    ON_MESSAGE(WM_DPICHANGED, OnDpiChanged)
    ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    ON_MESSAGE(WM_DROPFILES, OnDropFiles)
    ON_MESSAGE(WM_DESTROY, OnDestroy)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_TREELIST, OnResultViewSelChanged)
    ON_NOTIFY(HDN_ITEMCLICKW, IDC_TREELIST, OnHeaderClick)
    ON_NOTIFY(TLN_GETTOOLTIP, IDC_TREELIST, OnResultViewTip)
    ON_NOTIFY(TVN_GETDISPINFOW, IDC_TREELIST, OnResultViewDispInfo)
    {WM_CLOSE, 0, 0, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { FW_THIS(w)->OnClose(); return 0; }},
END_MESSAGE_MAP()

COstrevinDlg::COstrevinDlg(CWnd* parent) : CDialogEx(IDD_OSTREVIN_DIALOG, parent) {
    m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                              IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    m_rowOrder.UseColumns(&m_viewColumns, &m_rowRecords);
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

    Survey::EnableBackupPrivilege();

    CreateResultView();
    CaptureLayout();
    RestoreSettings();
    AttachCompletion();
    ::DragAcceptFiles(m_hWnd, TRUE);
    if (IsSavedSurveyFile(m_startFolder)) {
        // Opened once the dialog is shown, as a start folder is surveyed.
        ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_OPEN_SAVED, BN_CLICKED), 0);
    } else if (!m_startFolder.empty()) {
        // Posted, the press comes from the dialog's loop, once the dialog is shown.
        SetDlgItemText(IDC_DIRECTORY, m_startFolder.c_str());
        ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_RUN_QUERY, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(IDC_RUN_QUERY)));
    }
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
    // Its window text is the name screen readers give the view.
    ::SetWindowTextW(m_TreeList.m_hWnd, L"Directory entries");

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
// sizes; OnSize places it with margins scaled to the new DPI.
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
    ArrangeControls(cx);
    // Margins of 11 pixels at the sides and bottom and 95 at the top (under
    // the path and the buttons) at 96 DPI, scaled to the dialog's DPI; an
    // open find bar takes the top of the view's place.
    const UINT dpi = TreeListWindowDpi(m_hWnd);
    const int side = ::MulDiv(11, static_cast<int>(dpi), 96);
    int top = ::MulDiv(95, static_cast<int>(dpi), 96);
    RECT bar;
    if (m_findBarOpen && ::GetWindowRect(GetDlgItem(IDC_FIND_TEXT), &bar)) {
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
        top = bar.bottom + ::MulDiv(4, static_cast<int>(dpi), 96);
    }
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
    if (m_surveying) {
        StopSurvey(0);
        return;
    }
    RunSurveys(GetDlgItemText(IDC_DIRECTORY));
}

void COstrevinDlg::SurveyPath(const std::wstring& path) {
    if (m_surveying) {
        m_nextSurvey = path;
        StopSurvey(0);
        return;
    }
    SetDlgItemText(IDC_DIRECTORY, path.c_str());
    RunSurveys(path);
}

// Empties the view and what the program keeps of its rows.
void COstrevinDlg::ClearResultView() {
    m_compare.Clear(m_TreeList.m_hWnd);
    m_TreeList.SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    m_rowOrder.ClearRows();
    m_rowRecords.ClearRows();
    m_viewColumns.ClearRows();
    m_description = {};
    ResetFindBar();
}

void COstrevinDlg::RunSurveys(std::wstring path) {
    // The title names an opened saved survey; a survey's view is the disk's.
    ::SetWindowTextW(m_hWnd, L"Ostrevin");
    for (;;) {
        ClearResultView();
        TVINSERTSTRUCTW insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = path.data();
        auto root = reinterpret_cast<HTREEITEM>(
            m_TreeList.SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));

        m_lastSurvey = path;
        if (!path.empty()) {
            Settings::AddRecentPath(m_recentPaths, path);
            m_settings.WriteRecentPaths(m_recentPaths);
            if (m_completionSource) m_completionSource->SetRecentPaths(m_recentPaths);
        }
        QueryDirectory(path, root);
        if (m_endAfterSurvey) {
            EndDialog(static_cast<int>(m_endAfterSurvey));
            return;
        }
        if (!m_nextSurvey || !::IsWindow(m_hWnd)) return;
        path = std::move(*m_nextSurvey);
        m_nextSurvey.reset();
        SetDlgItemText(IDC_DIRECTORY, path.c_str());
    }
}

void COstrevinDlg::OnOpenStartFile() { OpenSavedSurvey(m_startFolder); }

// Maps file into memory; false, told in a message box, when it cannot be.
bool COstrevinDlg::MapSavedSurvey(const std::wstring& file, Survey::SavedSurveyFile& mapped) {
    const DWORD error = mapped.Open(file);
    if (!error) return true;
    std::wstring text = L"Unable to open " + file + L'.';
    Survey::AppendSystemError(text, error);
    MessageBox(text.c_str(), kErrorCaption, MB_OK);
    return false;
}

void COstrevinDlg::OpenSavedSurvey(const std::wstring& file) {
    if (m_surveying) return;
    ClearResultView();
    m_lastSurvey.reset();
    Survey::SavedSurveyFile mapped;
    if (!MapSavedSurvey(file, mapped)) return;
    Survey::SavedSurveyReader reader(mapped.bytes());
    TreeListSink sink(m_TreeList.m_hWnd, &m_rowOrder, &m_rowFinder, &m_rowRecords, &m_viewColumns);
    Survey::TotalingSink totaling(sink);
    Survey::ReplayCounts counts;
    {
        const DrawingPause pause(m_TreeList.m_hWnd);
        Survey::ReplaySavedSurvey(reader, totaling, RowOf(TVI_ROOT), counts);
        totaling.End();
        m_rowOrder.SurveyDone(m_TreeList.m_hWnd, reinterpret_cast<HTREEITEM>(m_TreeList.SendMessage(
                                                     TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    }
    // Saved again, it keeps its own description; a file without one gets
    // what the replay found.
    m_description = reader.description();
    if (!m_description.present) {
        m_description.present = true;
        m_description.root = m_viewColumns.TextOf(
            m_TreeList.m_hWnd, reinterpret_cast<HTREEITEM>(m_TreeList.SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0)),
            ViewColumn::FileName);
        m_description.complete = reader.error().empty();
        m_description.entries = counts.entries;
        m_description.directories = counts.directories;
    }
    const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
    ::SetWindowTextW(m_hWnd, (L"Ostrevin - " + name).c_str());
    std::wstring text = L"Saved survey: " + Grouped(counts.entries) + L" entries, " + Grouped(counts.directories) +
                        L" directories\n";
    if (!reader.error().empty()) text = L"Saved survey, read up to its " + reader.error() + L"\n";
    text += Survey::FormatSizeText(static_cast<long long>(counts.bytes)) + L" in files";
    SetDlgItemText(IDC_SURVEY_STATUS, text.c_str());
}

void COstrevinDlg::CompareWith(const std::wstring& file) {
    const auto top = reinterpret_cast<HTREEITEM>(m_TreeList.SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (m_surveying || !top) return;
    m_compare.Clear(m_TreeList.m_hWnd);
    Survey::SavedSurveyFile mapped;
    if (!MapSavedSurvey(file, mapped)) return;
    Survey::SavedSurveyReader reader(mapped.bytes());
    Survey::SurveyComparer comparer;
    if (!comparer.ReadOld(reader)) {
        const std::wstring text = L"Unable to compare with " + file + L": its " + reader.error() + L'.';
        MessageBox(text.c_str(), kErrorCaption, MB_OK);
        return;
    }
    std::vector<Survey::Difference> differences;
    comparer.CompareNew(ViewEntries(m_TreeList.m_hWnd, top, m_viewColumns, m_rowRecords),
                        [&differences](const Survey::Difference& d) { differences.push_back(d); });
    CCompareView::Counts counts;
    {
        const DrawingPause pause(m_TreeList.m_hWnd);
        counts = m_compare.Show(m_TreeList.m_hWnd, top, differences);
    }
    const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
    const std::wstring text = L"Compared with " + name + L":\n" + Grouped(counts.added) + L" added, " +
                              Grouped(counts.removed) + L" removed, " + Grouped(counts.moved) + L" moved, " +
                              Grouped(counts.changed) + L" changed";
    SetDlgItemText(IDC_SURVEY_STATUS, text.c_str());
}

void COstrevinDlg::ShowDifferencesOnly(bool on) {
    if (on) m_rowFinder.ClearFilter(m_TreeList.m_hWnd);
    m_compare.ShowDifferencesOnly(m_TreeList.m_hWnd, on);
}

// A compared row's tooltip lists its differences.
void COstrevinDlg::OnResultViewTip(NMHDR* hdr, LRESULT* result) {
    auto* tip = reinterpret_cast<NMTREEVIEWW*>(hdr);
    const wchar_t* text = m_compare.TipOf(tip->itemNew.hItem);
    *result = text ? 1 : 0;
    if (text) tip->itemNew.pszText = const_cast<wchar_t*>(text);
}

// The survey runs on a thread of its own (with its workers); the dialog's
// thread only puts the rows it has read into the view, a few milliseconds'
// worth at a time, and otherwise handles its messages, so the dialog
// paints, moves, resizes and takes "Stop", Escape and closing however long
// a directory takes to answer.
void COstrevinDlg::QueryDirectory(const std::wstring& path, HTREEITEM parent) {
    TreeListSink sink(m_TreeList.m_hWnd, &m_rowOrder, &m_rowFinder, &m_rowRecords, &m_viewColumns);
    Survey::TotalingSink totaling(sink);
    totaling.Begin(RowOf(parent), path);
    BeginDescription(path);
    Survey::CBackgroundSurvey survey(m_pKernelIf, SurveyThreads(path), path, RowOf(parent), ChosenInfoClass());
    const Survey::ErrorReport report = [this](const std::wstring& text) { ShowSurveyError(text); };
    SurveyClock clock;
    clock.start = clock.pumped = clock.shown = ::GetTickCount64();
    clock.viewShown = (::GetWindowLongW(m_TreeList.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
    m_surveying = true;
    m_stopRequested = false;
    SetDlgItemText(IDC_RUN_QUERY, L"Stop");
    ShowProgress(survey.Totals(), path);
    {
        const DrawingPause pause(m_TreeList.m_hWnd);
        for (;;) {
            if (m_stopRequested || !::IsWindow(m_TreeList.m_hWnd)) {
                survey.Stop(::IsWindow(m_TreeList.m_hWnd) ? &totaling : nullptr);
                break;
            }
            if (survey.Deliver(totaling, report, kDeliverFor)) break;
            PaceSurvey(survey, clock);
        }
        if (::IsWindow(m_TreeList.m_hWnd)) {
            totaling.End();
            m_rowOrder.SurveyDone(m_TreeList.m_hWnd, parent);
        }
    }
    m_surveying = false;
    EndDescription(survey.Totals());
    if (::IsWindow(m_hWnd)) {
        SetDlgItemText(IDC_RUN_QUERY, L"Run Query");
        ShowSummary(survey.Totals(), ::GetTickCount64() - clock.start);
    }
}

// Shows the progress now and then, and waits for the survey's next rows
// or the dialog's messages, handling the messages.
void COstrevinDlg::PaceSurvey(const Survey::CBackgroundSurvey& survey, SurveyClock& clock) {
    const ULONGLONG now = ::GetTickCount64();
    if (now - clock.shown >= kShowEvery) {
        ShowProgress(survey.Totals(), survey.CurrentDirectory());
        // The survey keeps the view from drawing while rows go in; it is
        // drawn now and then to show the rows so far.
        if (clock.viewShown) {
            m_TreeList.SendMessage(WM_SETREDRAW, TRUE);
            ::RedrawWindow(m_TreeList.m_hWnd, nullptr, nullptr,
                           RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            m_TreeList.SendMessage(WM_SETREDRAW, FALSE);
        }
        clock.shown = now;
    }
    HANDLE ready = survey.ReadyEvent();
    ::MsgWaitForMultipleObjectsEx(1, &ready, survey.Pending() ? 0 : static_cast<DWORD>(kPumpEvery), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
    PumpMessages();
    clock.pumped = ::GetTickCount64();
}

unsigned COstrevinDlg::SurveyThreads(const std::wstring& path) const {
    const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_THREADS, CB_GETCURSEL, 0, 0);
    if (chosen >= 1 && chosen <= static_cast<LRESULT>(Settings::kMostSurveyThreads)) return static_cast<unsigned>(chosen);
    return Survey::DefaultSurveyThreads(m_pKernelIf, path);
}

// The thread choices: "Automatic", then 1 to the most.
void COstrevinDlg::FillThreadChoices(unsigned chosen) {
    const HWND box = GetDlgItem(IDC_THREADS);
    ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
    ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Automatic"));
    for (unsigned n = 1; n <= Settings::kMostSurveyThreads; ++n)
        ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(n).c_str()));
    ::SendMessageW(box, CB_SETCURSEL, chosen, 0);
}

void COstrevinDlg::FillClassChoices(Survey::InfoClass chosen) {
    const HWND box = GetDlgItem(IDC_INFO_CLASS);
    ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const Survey::InfoClass infoClass : Survey::kInfoClasses) {
        const auto at = ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Survey::InfoClassName(infoClass)));
        ::SendMessageW(box, CB_SETITEMDATA, at, static_cast<LPARAM>(infoClass));
        if (infoClass == chosen) ::SendMessageW(box, CB_SETCURSEL, at, 0);
    }
}

Survey::InfoClass COstrevinDlg::ChosenInfoClass() const {
    const HWND box = ::GetDlgItem(m_hWnd, IDC_INFO_CLASS);
    const LRESULT at = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (at < 0) return Survey::InfoClass::Both;
    return static_cast<Survey::InfoClass>(::SendMessageW(box, CB_GETITEMDATA, at, 0));
}

// The dialog's modal loop, for the messages queued so far, for a few
// milliseconds at most: a message that comes back as fast as it is handled
// (a short timer, a window that invalidates itself while it paints) must
// not hold the survey.
void COstrevinDlg::PumpMessages() {
    const ULONGLONG start = ::GetTickCount64();
    MSG msg;
    while (::GetTickCount64() - start < kPumpFor && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that runs the dialog.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_stopRequested = true;
            return;
        }
        if (!::IsDialogMessageW(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void COstrevinDlg::ShowProgress(const Survey::SurveyTotals& totals, std::wstring_view directory) {
    const std::wstring text =
        L"Surveying: " + Counts(totals) + L"\n" + ReadingLine(GetDlgItem(IDC_SURVEY_STATUS), directory);
    SetDlgItemText(IDC_SURVEY_STATUS, text.c_str());
    ::UpdateWindow(GetDlgItem(IDC_SURVEY_STATUS));
}

void COstrevinDlg::ShowSummary(const Survey::SurveyTotals& totals, ULONGLONG milliseconds) {
    std::wstring text = totals.outOfMemory ? L"Out of memory, the listing is incomplete: "
                         : totals.stopped   ? L"Stopped, the listing is incomplete: "
                                            : L"Complete: ";
    text += Counts(totals) + L"\n" + Survey::FormatSizeText(totals.bytes) + L" in files, " +
            std::to_wstring(milliseconds / 1000) + L"." + std::to_wstring(milliseconds % 1000 / 100) + L" s";
    SetDlgItemText(IDC_SURVEY_STATUS, text.c_str());
}

void COstrevinDlg::StopSurvey(INT_PTR endWith) {
    m_stopRequested = true;
    m_rowFinder.SurveyStopping();
    if (endWith) m_endAfterSurvey = endWith;
}

// Enter and Escape in the find bar find the next match and close the bar.
void COstrevinDlg::OnOK() {
    if (m_surveying) StopSurvey(IDOK);
    else if (FocusInFindBar()) OnFindNext();
    else CDialogEx::OnOK();
}

void COstrevinDlg::OnCancel() {
    if (m_surveying) StopSurvey(0);
    else if (FocusInFindBar()) CloseFindBar();
    else CDialogEx::OnCancel();
}

void COstrevinDlg::OnClose() {
    if (m_surveying) StopSurvey(IDCANCEL);
    else Default();
}

void COstrevinDlg::ShowSurveyError(const std::wstring& text) {
    // Nothing more is shown once the survey is stopping: the dialog may be
    // about to close.
    if (m_stopRequested) return;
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
    // Owned by the dialog, the picker disables it while it is up: no second
    // picker and no survey can start under it.
    CFolderPickerDialog picker(initial.c_str(), 0, this);
    if (picker.DoModal() != IDOK) return false;
    *chosen = picker.GetPathName();
    return true;
}
