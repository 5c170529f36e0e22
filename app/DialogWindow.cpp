// The dialog as a window: its controls follow its size, it remembers its
// placement, the column widths and the recent paths, completes the path
// box, takes dropped folders and files, F5, and shows the selected row's
// path in the status line.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <new>

#include "OstrevinDlg.h"
#include "PathCompletion.h"
#include "RowReader.h"
#include "TreeList.h"
#include "resource.h"

namespace {

// The narrowest the status line gets, in pixels at 96 DPI; with it the path
// box, which shrinks as much, keeps several hundred pixels.
constexpr int kNarrowestStatus = 120;
// The lowest the result view gets, in pixels at 96 DPI.
constexpr int kLowestView = 100;
// The margins of the result view at 96 DPI (as OnSize places it).
constexpr int kViewTop = 95, kViewMargin = 11;

// The folder a file lies in: its path up to the last backslash, a drive's
// root keeping its backslash.
std::wstring FolderOf(const std::wstring& file) {
    const size_t cut = file.find_last_of(L'\\');
    if (cut == std::wstring::npos) return file;
    std::wstring folder = file.substr(0, cut);
    if (!folder.empty() && folder.back() == L':') folder += L'\\';
    return folder;
}

}  // namespace

void COstrevinDlg::CaptureLayout() {
    RECT client;
    GetClientRect(&client);
    m_layoutWidth = client.right;
    m_layout.clear();
    const struct { int id; Anchor anchor; } controls[] = {
        {IDC_DIRECTORY, Anchor::Stretch},
        {IDC_BROWSE, Anchor::Right},
        {IDC_RUN_QUERY, Anchor::Stay},
        {IDC_SURVEY_STATUS, Anchor::Stretch},
        {IDC_FIND_NOTE, Anchor::Stretch},
        {IDC_FIND_CLOSE, Anchor::Right},
    };
    for (const auto& c : controls) {
        HWND control = GetDlgItem(c.id);
        RECT rect;
        if (!control || !::GetWindowRect(control, &rect)) continue;
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        m_layout.push_back({c.id, c.anchor, rect});
    }
}

void COstrevinDlg::ArrangeControls(int cx) {
    if (m_layout.empty()) return;
    const int grown = cx - m_layoutWidth;
    for (const AnchoredControl& c : m_layout) {
        if (c.anchor == Anchor::Stay) continue;
        const RECT& r = c.rect;
        const int left = c.anchor == Anchor::Right ? r.left + grown : r.left;
        const int width = c.anchor == Anchor::Stretch ? std::max(0, static_cast<int>(r.right - r.left) + grown)
                                                      : static_cast<int>(r.right - r.left);
        ::SetWindowPos(GetDlgItem(c.id), nullptr, left, r.top, width, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        // A static control does not repaint its text on its own as it stretches.
        if (c.id == IDC_SURVEY_STATUS || c.id == IDC_FIND_NOTE) ::InvalidateRect(GetDlgItem(c.id), nullptr, TRUE);
    }
}

SIZE COstrevinDlg::MinimumWindowSize() const {
    const int dpi = static_cast<int>(TreeListWindowDpi(m_hWnd));
    // The stretching controls give up width down to the narrowest status
    // line (the path box is far wider at the dialog's first size).
    LONG shrink = 0;
    for (const AnchoredControl& c : m_layout) {
        if (c.id == IDC_SURVEY_STATUS)
            shrink = std::max<LONG>(0, c.rect.right - c.rect.left - ::MulDiv(kNarrowestStatus, dpi, 96));
    }
    RECT window = {0, 0, m_layoutWidth - shrink, ::MulDiv(kViewTop + kLowestView + kViewMargin, dpi, 96)};
    ::AdjustWindowRectEx(&window, static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)));
    return {window.right - window.left, window.bottom - window.top};
}

LRESULT COstrevinDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    // Asked for before the dialog's controls exist, too.
    if (!info || m_layout.empty()) return 0;
    const SIZE minimum = MinimumWindowSize();
    info->ptMinTrackSize = {minimum.cx, minimum.cy};
    return 0;
}

void COstrevinDlg::RestoreSettings() {
    m_recentPaths = m_settings.ReadRecentPaths();
    FillThreadChoices(m_settings.ReadSurveyThreads());
    FillClassChoices(m_settings.ReadInfoClass());

    // The columns shown, then the widths of every column (a value from
    // before the columns could be chosen gives those of the first ones).
    const HWND view = m_TreeList.m_hWnd;
    const uint32_t shown = m_settings.ReadShownColumns(CViewColumns::AllColumns(), CViewColumns::DefaultShown());
    for (int c = 0; c < kViewColumnCount; ++c)
        m_viewColumns.Show(view, static_cast<ViewColumn>(c), (shown >> c) & 1);
    std::vector<int> widths = m_settings.ReadColumnWidths(kViewColumnCount);
    if (widths.empty()) {
        const std::vector<int> before = m_settings.ReadColumnWidths(kStoredColumnCount);
        widths = m_viewColumns.Widths(view);
        std::copy(before.begin(), before.end(), widths.begin());
    }
    m_viewColumns.SetWidths(widths);
    const int dpi = static_cast<int>(TreeListWindowDpi(view));
    for (int c = 0; c < kViewColumnCount; ++c) {
        const int position = m_viewColumns.PositionOf(static_cast<ViewColumn>(c));
        if (position >= 0)
            ::SendMessageW(view, TLM_SETCOLWIDTH, position, ::MulDiv(widths[static_cast<size_t>(c)], dpi, 96));
    }

    if (const auto placement = m_settings.ReadPlacement()) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        ::GetWindowPlacement(m_hWnd, &wp);
        wp.flags = 0;
        wp.rcNormalPosition = Settings::FitToScreens(placement->normal, MinimumWindowSize());
        wp.showCmd = placement->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        ::SetWindowPlacement(m_hWnd, &wp);
    }
}

void COstrevinDlg::KeepSettings() {
    if (!m_settings.Enabled()) return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (::GetWindowPlacement(m_hWnd, &wp)) {
        Settings::WindowPlacement placement;
        placement.normal = wp.rcNormalPosition;
        placement.maximized = wp.showCmd == SW_SHOWMAXIMIZED ||
                              (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED));
        m_settings.WritePlacement(placement);
    }
    const LRESULT threads = ::SendDlgItemMessageW(m_hWnd, IDC_THREADS, CB_GETCURSEL, 0, 0);
    m_settings.WriteSurveyThreads(threads > 0 ? static_cast<unsigned>(threads) : 0);
    m_settings.WriteInfoClass(ChosenInfoClass());
    const HWND view = m_TreeList.m_hWnd;
    if (!view) return;
    m_settings.WriteColumnWidths(m_viewColumns.Widths(view));
    m_settings.WriteShownColumns(m_viewColumns.shown());
}

void COstrevinDlg::AttachCompletion() {
    m_comInitialized = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    m_completionSource = new (std::nothrow) CPathCompletion;
    if (m_completionSource) {
        m_completionSource->SetRecentPaths(m_recentPaths);
        m_completion = AttachPathCompletion(m_DirectoryEdit.m_hWnd, m_completionSource);
    }
    // F5, Ctrl+F and F3 reach the dialog from each of its controls (the
    // result view tells it by TVN_KEYDOWN).
    for (const int id : {IDC_DIRECTORY, IDC_BROWSE, IDC_RUN_QUERY, IDC_FIND_TEXT, IDC_FIND_MATCHCASE,
                         IDC_FIND_WHOLENAME, IDC_FIND_NEXT, IDC_FIND_PREVIOUS, IDC_FIND_ATTRIBUTES, IDC_FIND_FILTER,
                         IDC_FIND_CLOSE})
        ::SetWindowSubclass(GetDlgItem(id), DialogKeySubclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK COstrevinDlg::DialogKeySubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 UINT_PTR id, DWORD_PTR dialog) {
    if (message == WM_KEYDOWN && wParam == VK_F5) {
        reinterpret_cast<COstrevinDlg*>(dialog)->OnRefresh();
        return 0;
    }
    if (message == WM_KEYDOWN && (reinterpret_cast<COstrevinDlg*>(dialog)->OnFindKey(static_cast<UINT>(wParam)) ||
                                  reinterpret_cast<COstrevinDlg*>(dialog)->OnFileKey(static_cast<UINT>(wParam))))
        return 0;
    // Ctrl+F, Ctrl+O and Ctrl+S type no character into the path box.
    if (message == WM_CHAR && (wParam == 6 || wParam == 15 || wParam == 19)) return 0;
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, DialogKeySubclass, id);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT COstrevinDlg::OnDestroy(WPARAM, LPARAM) {
    KeepSettings();
    // The autocompletion lets go of its list when the path box goes.
    if (m_completion) m_completion->Release();
    if (m_completionSource) m_completionSource->Release();
    m_completion = nullptr;
    m_completionSource = nullptr;
    if (m_comInitialized) ::CoUninitialize();
    m_comInitialized = false;
    return 0;
}

void COstrevinDlg::OnRefresh() {
    if (m_surveying) return;
    SurveyPath(m_lastSurvey ? *m_lastSurvey : GetDlgItemText(IDC_DIRECTORY));
}

LRESULT COstrevinDlg::OnDropFiles(WPARAM wParam, LPARAM) {
    const auto drop = reinterpret_cast<HDROP>(wParam);
    std::wstring path;
    if (const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0)) {
        path.resize(length + 1);
        path.resize(::DragQueryFileW(drop, 0, path.data(), length + 1));
    }
    ::DragFinish(drop);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    // A saved survey is opened (when no survey runs); another file surveys
    // its folder.
    if (!m_surveying && IsSavedSurveyFile(path)) OpenSavedSurvey(path);
    else SurveyPath((attributes & FILE_ATTRIBUTE_DIRECTORY) ? path : FolderOf(path));
    return 0;
}

void COstrevinDlg::OnResultViewSelChanged(NMHDR* hdr, LRESULT*) {
    // While a survey runs the status line tells its progress.
    if (m_surveying) return;
    const HTREEITEM item = reinterpret_cast<const NMTREEVIEWW*>(hdr)->itemNew.hItem;
    if (!item) return;
    SetDlgItemText(IDC_SURVEY_STATUS, CRowReader(m_TreeList.m_hWnd).PathOf(item).c_str());
}
