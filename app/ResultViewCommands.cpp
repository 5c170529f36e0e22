// The result view's commands: its context menu ("Copy", "Copy with
// subtree", "Export…", then for the selected row "Copy path", "Open in file
// manager" and, for a folder, "Survey this folder", then "Save survey…",
// "Open survey…" and "Compare with survey…", and while a comparison is
// shown "Differences only" and "Clear comparison"), Ctrl+C and F5, with
// the save dialog, the progress of a long export and the reports of
// failures; the header's menu of the order and the columns, and the texts
// of the record's columns.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "OstrevinDlg.h"
#include "RowExport.h"
#include "RowReader.h"
#include "TextRowSink.h"
#include "TreeList.h"

namespace {

enum Command : UINT {
    kCopy = 1,
    kCopyWithSubtree,
    kExport,
    kCopyPath,
    kOpenInFileManager,
    kSurveyFolder,
    kSaveSurvey,
    kOpenSurvey,
    kCompare,
    kDifferencesOnly,
    kClearComparison,
};
constexpr size_t kProgressRows = 10000;   // larger views show how far an export is
constexpr wchar_t kProgressClass[] = L"OstrevinExportProgress";

// The message box of a failure: what failed, the system's reason, the error number.
void ReportError(HWND owner, const wchar_t* what, DWORD error) {
    std::wstring text = what;
    Survey::AppendSystemError(text, error);
    text += L'\n';
    ::MessageBoxW(owner, text.c_str(), kErrorCaption, MB_OK | MB_APPLMODAL);
}

// Where a menu asked for by a key opens: under the selected row when it is
// on the page, else at the view's top left corner.
POINT KeyMenuPosition(HWND treeList) {
    POINT at{0, 0};
    const auto selected = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(treeList, TVM_GETNEXTITEM, TVGN_CARET, 0));
    RECT rc{};
    std::memcpy(&rc, &selected, sizeof selected);
    if (selected && ::SendMessageW(treeList, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc)))
        at = {rc.left, rc.bottom};
    ::ClientToScreen(treeList, &at);
    return at;
}

// The full path of the row with the caret; empty when there is none.
std::wstring CaretPath(HWND treeList) {
    const auto caret = reinterpret_cast<HTREEITEM>(::SendMessageW(treeList, TVM_GETNEXTITEM, TVGN_CARET, 0));
    return caret ? CRowReader(treeList).PathOf(caret) : std::wstring();
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The commands of the row with the caret follow the commands of the view.
// While a filter is on, the commands say that they take the rows shown.
UINT ChooseCommand(HWND owner, HWND treeList, POINT screen, const std::wstring& caretPath, bool filtered,
                   bool canSave, const CCompareView& comparison) {
    const bool anySelected = CRowReader(treeList).HasSelection();
    const bool anyRows = ::SendMessageW(treeList, TVM_GETCOUNT, 0, 0) != 0;
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (anySelected ? 0 : MF_GRAYED), kCopy, filtered ? L"Copy (shown rows)" : L"Copy");
    ::AppendMenuW(menu, MF_STRING | (anySelected ? 0 : MF_GRAYED), kCopyWithSubtree,
                  filtered ? L"Copy with subtree (shown rows)" : L"Copy with subtree");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (anyRows ? 0 : MF_GRAYED), kExport,
                  filtered ? L"Export shown rows\u2026" : L"Export\u2026");
    if (!caretPath.empty()) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, kCopyPath, L"Copy path");
        ::AppendMenuW(menu, MF_STRING, kOpenInFileManager, L"Open in file manager");
        if (IsFolder(caretPath)) ::AppendMenuW(menu, MF_STRING, kSurveyFolder, L"Survey this folder");
    }
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (canSave ? 0 : MF_GRAYED), kSaveSurvey, L"Save survey\u2026");
    ::AppendMenuW(menu, MF_STRING, kOpenSurvey, L"Open survey\u2026");
    ::AppendMenuW(menu, MF_STRING | (canSave ? 0 : MF_GRAYED), kCompare, L"Compare with survey\u2026");
    if (comparison.shown()) {
        ::AppendMenuW(menu, MF_STRING | (comparison.differencesOnly() ? MF_CHECKED : 0), kDifferencesOnly,
                      L"Differences only");
        ::AppendMenuW(menu, MF_STRING, kClearComparison, L"Clear comparison");
    }
    if (screen.x == -1 && screen.y == -1) screen = KeyMenuPosition(treeList);
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr));
    ::DestroyMenu(menu);
    return command;
}

void Copy(HWND owner, HWND treeList, bool withSubtrees, bool shownOnly, const CRowReader::CellText& cells) {
    if (DWORD error = RowExport::CopySelectedRows(owner, treeList, withSubtrees, shownOnly, cells))
        ReportError(owner, L"Unable to copy the rows to the clipboard.", error);
}

// A small window over the dialog that shows how far a long export is. While
// it is up the dialog is disabled and the messages are pumped, so that the
// windows repaint.
class ExportProgress {
public:
    ExportProgress(HWND owner, HWND treeList) : m_owner(owner), m_treeList(treeList) {}
    ~ExportProgress() {
        if (!m_window) return;
        ::EnableWindow(m_owner, TRUE);
        ::DestroyWindow(m_window);
    }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // False once the view is gone (the dialog was closed meanwhile).
    bool Update(size_t done, size_t total) {
        if (!m_window && total > kProgressRows) Show();
        if (!m_window) return true;
        wchar_t text[96];
        std::swprintf(text, 96, L"Exporting rows: %llu of %llu", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
        ::SetWindowTextW(m_text, text);
        ::SendMessageW(m_bar, PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000.0 / total) : 0, 0);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        return ::IsWindow(m_treeList) != FALSE;
    }

private:
    void Show() {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));   // the hourglass
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kProgressClass;
        ::RegisterClassW(&wc);   // fails harmlessly when already registered
        RECT owner;
        ::GetWindowRect(m_owner, &owner);
        const int width = 360, height = 110;
        m_window = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, L"Export", WS_POPUP | WS_CAPTION,
                                     (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2,
                                     width, height, m_owner, nullptr, instance, nullptr);
        if (!m_window) return;
        const auto font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
        m_text = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 12, 10, 330, 18, m_window, nullptr,
                                   instance, nullptr);
        ::SendMessageW(m_text, WM_SETFONT, font, FALSE);
        m_bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 12, 34, 330, 18, m_window,
                                  nullptr, instance, nullptr);
        ::SendMessageW(m_bar, PBM_SETRANGE32, 0, 1000);
        ::EnableWindow(m_owner, FALSE);
        ::ShowWindow(m_window, SW_SHOW);
    }

    HWND m_owner;
    HWND m_treeList;
    HWND m_window = nullptr;
    HWND m_text = nullptr;
    HWND m_bar = nullptr;
};

void Export(HWND owner, HWND treeList, const std::wstring& fileName, bool shownOnly,
            const CRowReader::CellText& cells) {
    DWORD error;
    {
        ExportProgress progress(owner, treeList);
        error = RowExport::ExportRows(treeList, fileName,
                                      [&progress](size_t done, size_t total) { return progress.Update(done, total); },
                                      shownOnly, cells);
    }
    // A stopped export has no one left to tell.
    if (error && error != ERROR_CANCELLED)
        ReportError(owner, (L"Unable to write the export file " + fileName + L".").c_str(), error);
}

}  // namespace

void COstrevinDlg::OnContextMenu(HWND window, POINT screen) {
    const HWND view = m_TreeList.m_hWnd;
    if (!view || (window != view && !::IsChild(view, window))) {
        Default();
        return;
    }
    if (ShowHeaderMenu(window, screen)) return;
    const std::wstring caretPath = CaretPath(view);
    const bool filtered = m_rowFinder.filtering();
    switch (ChooseCommand(m_hWnd, view, screen, caretPath, filtered, CanSaveSurvey(), m_compare)) {
    case kCopy: Copy(m_hWnd, view, false, filtered, ExportedCells()); break;
    case kCopyWithSubtree: Copy(m_hWnd, view, true, filtered, ExportedCells()); break;
    case kCopyPath:
        if (DWORD error = RowExport::PutOnClipboard(m_hWnd, caretPath))
            ReportError(m_hWnd, L"Unable to copy the path to the clipboard.", error);
        break;
    case kOpenInFileManager: OpenInFileManager(caretPath); break;
    case kSurveyFolder: SurveyPath(caretPath); break;
    case kExport: {
        std::wstring fileName;
        if (PickExportFile(&fileName)) Export(m_hWnd, view, fileName, filtered, ExportedCells());
        break;
    }
    case kSaveSurvey: OnSaveSurvey(); break;
    case kOpenSurvey: OnOpenSurvey(); break;
    case kCompare: {
        std::wstring file;
        if (PickSurveyFile(false, &file)) CompareWith(file);
        break;
    }
    case kDifferencesOnly: ShowDifferencesOnly(!m_compare.differencesOnly()); break;
    case kClearComparison: m_compare.Clear(view); break;
    default: break;
    }
}

// A click on a column's header sorts the rows by that column (again:
// reversed; a third time: in the listing order).
void COstrevinDlg::OnHeaderClick(NMHDR* hdr, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHEADERW*>(hdr);
    const int column = m_viewColumns.ColumnAt(header->iItem);
    if (column >= 0) m_rowOrder.Click(m_TreeList.m_hWnd, column);
    *result = 0;
}

// The header's own menu: the listing order back, folders before files,
// and every column the view can show, checked when it is shown ("FileName"
// always is).
bool COstrevinDlg::ShowHeaderMenu(HWND window, POINT screen) {
    const HWND header = ::FindWindowExW(m_TreeList.m_hWnd, nullptr, WC_HEADERW, nullptr);
    if (!header || window != header) return false;
    enum : UINT { kListingOrder = 1, kFoldersFirst, kFirstColumn };
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (m_rowOrder.sorted() ? 0 : MF_CHECKED), kListingOrder, L"Listing order");
    ::AppendMenuW(menu, MF_STRING | (m_rowOrder.foldersFirst() ? MF_CHECKED : 0), kFoldersFirst, L"Folders first");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int c = 0; c < kViewColumnCount; ++c) {
        const auto column = static_cast<ViewColumn>(c);
        const UINT flags = (m_viewColumns.IsShown(column) ? MF_CHECKED : 0) |
                           (column == ViewColumn::FileName ? MF_GRAYED : 0);
        ::AppendMenuW(menu, MF_STRING | flags, kFirstColumn + static_cast<UINT>(c), InfoOf(column).caption);
    }
    if (screen.x == -1 && screen.y == -1) {
        RECT r;
        ::GetWindowRect(window, &r);
        screen = {r.left, r.bottom};
    }
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (command == kListingOrder) {
        m_rowOrder.ShowListingOrder(m_TreeList.m_hWnd);
    } else if (command == kFoldersFirst) {
        m_rowOrder.SetFoldersFirst(m_TreeList.m_hWnd, !m_rowOrder.foldersFirst());
    } else if (command >= kFirstColumn && command < kFirstColumn + kViewColumnCount) {
        const auto column = static_cast<ViewColumn>(command - kFirstColumn);
        const bool show = !m_viewColumns.IsShown(column);
        m_viewColumns.Show(m_TreeList.m_hWnd, column, show);
        if (!show) m_rowOrder.ColumnHidden(m_TreeList.m_hWnd, static_cast<int>(column));
    }
    return true;
}

void COstrevinDlg::OnResultViewDispInfo(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    TVITEMW& item = reinterpret_cast<NMTVDISPINFOW*>(hdr)->item;
    if ((item.mask & (TVIF_TEXT | TLIF_COLUMN)) != (TVIF_TEXT | TLIF_COLUMN) || !item.pszText || item.cchTextMax < 1)
        return;
    const int column = m_viewColumns.ColumnAt(item.cChildren);
    if (column < 0 || !IsRecordColumn(static_cast<ViewColumn>(column))) return;
    m_dispText.clear();
    AppendRecordText(m_dispText, static_cast<ViewColumn>(column), m_rowRecords, item.hItem, false);
    ::lstrcpynW(item.pszText, m_dispText.c_str(), item.cchTextMax);
}

CRowReader::CellText COstrevinDlg::ExportedCells() const {
    return [this](HTREEITEM item, int position, std::wstring& text) {
        const int column = m_viewColumns.ColumnAt(position);
        if (column < 0 || !IsRecordColumn(static_cast<ViewColumn>(column))) return false;
        AppendRecordText(text, static_cast<ViewColumn>(column), m_rowRecords, item, true);
        return true;
    };
}

void COstrevinDlg::OnResultViewKeyDown(NMHDR* hdr, LRESULT* result) {
    const auto& key = *reinterpret_cast<const NMTVKEYDOWN*>(hdr);
    if (key.wVKey == VK_F5) {
        OnRefresh();
        *result = 1;
        return;
    }
    if (OnFindKey(key.wVKey) || OnFileKey(key.wVKey)) {
        *result = 1;   // no type-ahead for these keys
        return;
    }
    if (key.wVKey != 'C' || ::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0) return;
    Copy(m_hWnd, m_TreeList.m_hWnd, false, m_rowFinder.filtering(), ExportedCells());
    *result = 1;   // no type-ahead for this key
}

bool COstrevinDlg::PickExportFile(std::wstring* fileName) {
    std::vector<wchar_t> name(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = L"CSV, comma-separated (*.csv)\0*.csv\0TSV, tab-separated (*.tsv)\0*.tsv\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = L"Export";
    ofn.lpstrDefExt = L"csv";
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&ofn)) return false;
    *fileName = name.data();
    return true;
}

void COstrevinDlg::OpenInFileManager(const std::wstring& path) {
    // The shell opens the entry's folder with the entry selected; where it
    // cannot, the file manager is asked to by its command line.
    if (PIDLIST_ABSOLUTE entry = ::ILCreateFromPathW(path.c_str())) {
        const HRESULT shown = ::SHOpenFolderAndSelectItems(entry, 0, nullptr, 0);
        ::ILFree(entry);
        if (SUCCEEDED(shown)) return;
    }
    const std::wstring arguments = L"/select,\"" + path + L"\"";
    ::ShellExecuteW(m_hWnd, nullptr, L"explorer.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL);
}
