// What the tests of the main dialog share: the dialog with its seams
// answered by the test, running it modally with a script, and reading the
// result view's rows by the tree-list's messages.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinDlg.h"
#include "TestSupport.h"
#include "TreeList.h"
#include "resource.h"

namespace apptest {

inline CWinApp g_app;  // the framework's application object for the tests

// The dialog with its seams answered by the test.
class TestDlg : public COstrevinDlg {
public:
    bool giveKernelIf = true;
    // Real: the dialog's own folder picker.
    enum class Picker { Cancel, Confirm, Throw, Real } picker = Picker::Cancel;
    std::wstring pickerInitial;
    bool pickerCalled = false;
    // The files the save dialogs answer (empty: cancel).
    std::wstring exportFile;
    std::wstring surveyFile;

protected:
    KernelIf::CKernelIf* CreateKernelIf() override {
        return giveKernelIf ? COstrevinDlg::CreateKernelIf() : nullptr;
    }
    bool PickFolder(const std::wstring& initial, std::wstring* chosen) override {
        pickerCalled = true;
        pickerInitial = initial;
        if (picker == Picker::Real) return COstrevinDlg::PickFolder(initial, chosen);
        if (picker == Picker::Throw) throw std::runtime_error("picker failed");
        if (picker == Picker::Cancel) return false;
        *chosen = L"C:\\chosen\\folder";
        return true;
    }
    bool PickExportFile(std::wstring* fileName) override {
        *fileName = exportFile;
        return !exportFile.empty();
    }
    bool PickSurveyFile(bool, std::wstring* fileName) override {
        *fileName = surveyFile;
        return !surveyFile.empty();
    }
};

// Runs the dialog modally; `body` runs inside its loop and must end it.
inline INT_PTR RunDialog(TestDlg& dlg, std::function<void(HWND)> body) {
    g_app.m_pMainWnd = &dlg;
    testsupport::RunInNextModalLoop([&dlg, body] { body(dlg.m_hWnd); });
    INT_PTR result = dlg.DoModal();
    g_app.m_pMainWnd = nullptr;
    return result;
}

inline HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

inline std::vector<HTREEITEM> Children(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM c = NextItem(tree, parent, TVGN_CHILD); c; c = NextItem(tree, c, TVGN_NEXT)) items.push_back(c);
    return items;
}

inline std::wstring CellText(HWND tree, HTREEITEM item, int column) {
    std::vector<wchar_t> text(8192, L'\0');
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | (column ? TLIF_COLUMN : 0);
    tv.hItem = item;
    tv.pszText = text.data();
    tv.cchTextMax = static_cast<int>(text.size());
    tv.cChildren = column;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text.data();
}

inline bool IsExpanded(HWND tree, HTREEITEM item) {
    return (::SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
            TVIS_EXPANDED) != 0;
}

// The texts of the menu that `open` brings up, read while it is up (a
// separator as "-"); the menu is then closed without a choice. Empty when
// no menu came up.
inline std::vector<std::wstring>* g_menuTexts = nullptr;
inline void CALLBACK ReadOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND menuWindow = nullptr;
    while ((menuWindow = ::FindWindowExW(nullptr, menuWindow, L"#32768", nullptr)) != nullptr) {
        if (::IsWindowVisible(menuWindow)) break;
    }
    if (!menuWindow || !g_menuTexts) return;
    ::KillTimer(nullptr, timer);
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        g_menuTexts->push_back(text[0] ? text : L"-");
    }
    ::EndMenu();
}
inline std::vector<std::wstring> MenuOpenedBy(const std::function<void()>& open) {
    std::vector<std::wstring> texts;
    g_menuTexts = &texts;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, ReadOpenMenu);
    open();
    ::KillTimer(nullptr, timer);
    g_menuTexts = nullptr;
    return texts;
}

// Lets the dialog handle what was posted, as its modal loop does.
inline void PumpDialog(HWND dlg) {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!::IsDialogMessageW(dlg, &m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
}

// Types a path into the path box and presses "Run Query".
inline void RunQuery(HWND dlg, const std::wstring& path) {
    ::SetDlgItemTextW(dlg, IDC_DIRECTORY, path.c_str());
    ::SendMessageW(::GetDlgItem(dlg, IDC_RUN_QUERY), BM_CLICK, 0, 0);
}

// Ends the dialog however a test body is left (a failed assertion returns early).
struct DialogEnder {
    HWND dialog;
    ~DialogEnder() { testsupport::EndModal(dialog, IDCANCEL); }
};

// The full path, depth and six cell texts of every row of the view, in
// display order (a row's path is its parent's path, a backslash and its
// name; a top row's is its name).
struct ViewRow {
    std::wstring path;
    size_t depth = 0;
    std::wstring cells[6];
    bool operator==(const ViewRow&) const = default;
};

inline void PrintTo(const ViewRow& row, std::ostream* os) {
    *os << testing::PrintToString(row.path) << " at depth " << row.depth;
    for (const std::wstring& cell : row.cells) *os << " | " << testing::PrintToString(cell);
}

inline void CollectRows(HWND tree, HTREEITEM parent, const std::wstring& parentPath, size_t depth,
                        std::vector<ViewRow>& rows) {
    for (HTREEITEM item : Children(tree, parent)) {
        ViewRow row;
        for (int c = 0; c < 6; ++c) row.cells[c] = CellText(tree, item, c);
        row.path = depth == 0 ? row.cells[0] : parentPath + L"\\" + row.cells[0];
        row.depth = depth;
        rows.push_back(row);
        CollectRows(tree, item, row.path, depth + 1, rows);
    }
}

inline std::vector<ViewRow> ViewRows(HWND tree) {
    std::vector<ViewRow> rows;
    CollectRows(tree, TVI_ROOT, L"", 0, rows);
    return rows;
}

// A directory tree made by a test, removed again at the end (deepest first).
class TempTree {
public:
    explicit TempTree(std::wstring root) : m_root(std::move(root)) { Dir(L""); }
    ~TempTree() {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            ::SetFileAttributesW(it->c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(it->c_str())) ::RemoveDirectoryW(it->c_str());
        }
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::wstring& root() const { return m_root; }
    std::wstring Dir(const std::wstring& rel) {
        ::CreateDirectoryW((m_root + rel).c_str(), nullptr);
        m_made.push_back(m_root + rel);
        return m_made.back();
    }
    std::wstring File(const std::wstring& rel, DWORD size, DWORD attributes = 0) {
        const std::wstring path = m_root + rel;
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const std::string data(size, 'x');
        DWORD written = 0;
        if (size) ::WriteFile(h, data.data(), size, &written, nullptr);
        ::CloseHandle(h);
        if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
        m_made.push_back(path);
        return path;
    }

private:
    std::wstring m_root;
    std::vector<std::wstring> m_made;
};

// What lies below a folder, summed from FindFirstFileW's listing: the
// sizes of the files, how many files and folders. A link (a reparse
// point) counts as a folder but is not followed: the tests' links lead
// back up, and the survey reads none of them.
struct FolderSum {
    long long bytes = 0;
    long long files = 0;
    long long folders = 0;
    bool cut = false;   // a link below was not followed
};

inline FolderSum SumOf(const std::wstring& folder) {
    FolderSum sum;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return sum;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            sum.folders += 1;
            sum.cut = true;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const FolderSum below = SumOf(folder + L"\\" + name);
            sum.bytes += below.bytes;
            sum.files += below.files;
            sum.folders += below.folders + 1;
            sum.cut = sum.cut || below.cut;
        } else {
            sum.bytes += (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            sum.files += 1;
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return sum;
}

// What the file manager posts for a drop: a DROPFILES record in movable
// global memory, then the wide paths, each ended by a null, and one more.
inline HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = {40, 200};
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// A fresh folder name in the temp folder for this process.
inline std::wstring TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
}

#ifdef OSTREVIN_EXE_PATH
// The real program started as a process, and its dialog once it shows with
// its controls made (null when it did not within 30 seconds).
class StartedProgram {
public:
    StartedProgram() {
        const std::wstring exe = std::wstring(L"Z:") + OSTREVIN_EXE_PATH;
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW si{sizeof(si)};
        if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &m_process))
            return;
        dialog = testsupport::WaitForDialogOf(m_process.dwProcessId, L"Ostrevin", IDC_TREE);
    }
    ~StartedProgram() {
        if (!m_process.hProcess) return;
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Closes the dialog; the program's exit code (1 when it did not end
    // within 20 seconds).
    DWORD Close() {
        if (dialog) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        DWORD code = 1;
        if (m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, 20000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    HWND dialog = nullptr;

private:
    PROCESS_INFORMATION m_process{};
};
#endif

}  // namespace apptest
