// Saving the survey shown as JSON lines, as the console writes them with
// --format jsonl --fields all after a line that describes the survey, and
// opening a saved survey: "Save survey…" and "Open survey…" of the result
// view's menu, Ctrl+S and Ctrl+O, with the file dialogs.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "DirectorySurvey.h"
#include "OstrevinDlg.h"
#include "OstrevinVersion.h"
#include "RowExport.h"
#include "TextRowSink.h"
#include "TreeList.h"

namespace {

HTREEITEM Next(HWND tree, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The children of item in the order the survey listed them.
std::vector<HTREEITEM> ListedChildren(HWND tree, const CRowOrder& order, HTREEITEM item) {
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = Next(tree, item, TVGN_CHILD); child; child = Next(tree, child, TVGN_NEXT))
        children.push_back(child);
    std::sort(children.begin(), children.end(),
              [&order](HTREEITEM a, HTREEITEM b) { return order.AddedAt(a) < order.AddedAt(b); });
    return children;
}

}  // namespace

bool COstrevinDlg::CanSaveSurvey() const {
    return !m_surveying && m_TreeList.m_hWnd && ::SendMessageW(m_TreeList.m_hWnd, TVM_GETCOUNT, 0, 0) != 0;
}

void COstrevinDlg::BeginDescription(const std::wstring& path) {
    m_description = {};
    m_description.present = true;
    m_description.program = L"Ostrevin " OSTREVIN_VERSION_TEXT;
    m_description.root = path;
    m_description.infoClass = Survey::InfoClassName(ChosenInfoClass());
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    Survey::AppendUtcTime(m_description.started,
                          static_cast<LONGLONG>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

void COstrevinDlg::EndDescription(const Survey::SurveyTotals& totals) {
    m_description.complete = !totals.stopped && !totals.outOfMemory && totals.errors == 0;
    m_description.entries = totals.entries;
    m_description.directories = totals.directories;
    m_description.errors = totals.errors;
}

// The surveyed folder's row, then every row below it depth first, each
// folder's rows in the order they were listed, whatever order the view
// shows them in. A row's path is its folder's path, a backslash and its
// name; the paths below the surveyed folder start from the path its
// entries had (the folder's full path), the folder's own row from the path
// as typed, as the survey wrote them.
static DWORD WriteSurvey(HWND view, const CViewColumns& columns, const CRowRecords& records,
                         const CRowOrder& order, const Survey::SavedDescription& description, HANDLE file) {
    DWORD error = 0;
    const auto write = [file, &error](const char* bytes, size_t count) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr)) error = RowExport::LastError();
        else if (written != count) error = ERROR_DISK_FULL;
        return error == 0;
    };
    std::string head;
    Survey::AppendDescriptionLine(head, description);
    if (!write(head.data(), head.size())) return error;
    Survey::TextRowSink sink(Survey::TextFormat::Jsonl, write, Survey::AllFields(false));

    struct Level {
        std::vector<HTREEITEM> rows;
        size_t next = 0;
        size_t pathLength = 0;   // of the path of the rows' folder
    };
    std::vector<Level> levels{{ListedChildren(view, order, TVI_ROOT), 0, 0}};
    std::wstring path;
    std::wstring cells[6];
    Survey::EntryRecord record;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.rows.size()) {
            levels.pop_back();
            continue;
        }
        const HTREEITEM item = level.rows[level.next++];
        const size_t depth = levels.size() - 1;
        // Below the surveyed folder only the survey's rows have records: a
        // comparison's rows of removed entries are not saved.
        const bool hasRecord = records.Get(item, record);
        if (depth != 0 && !hasRecord) continue;
        for (int c = 0; c < 6; ++c) cells[c] = columns.TextOf(view, item, static_cast<ViewColumn>(c));
        path.resize(level.pathLength);
        if (depth == 1) path = records.entryBase();
        if (depth != 0) path += L'\\';
        path += cells[0];

        Survey::SurveyRow row;
        row.path = path;
        row.depth = depth;
        for (int c = 0; c < 6; ++c) row.cells[c] = cells[c];
        if (hasRecord) row.record = &record;
        else record = Survey::EntryRecord{};
        row.directory = depth == 0 || (record.attributes & FILE_ATTRIBUTE_DIRECTORY);
        sink.AddRow(Survey::kNoRow, row);
        if (error) return error;

        const size_t pathLength = path.size();
        if (std::vector<HTREEITEM> children = ListedChildren(view, order, item); !children.empty())
            levels.push_back({std::move(children), 0, pathLength});
    }
    sink.Flush();
    return error;
}

DWORD COstrevinDlg::SaveSurvey(const std::wstring& file) {
    try {
        // A read-only file or a folder under the name is refused before any
        // work, as the replacement at the end would be.
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
            return ERROR_ACCESS_DENIED;
        RowExport::TemporaryFile temporary(file);
        if (temporary.error()) return temporary.error();
        if (const DWORD error =
                WriteSurvey(m_TreeList.m_hWnd, m_viewColumns, m_rowRecords, m_rowOrder, m_description,
                            temporary.handle()))
            return error;
        return temporary.PutInPlaceOf(file);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void COstrevinDlg::OnSaveSurvey() {
    std::wstring file;
    if (!CanSaveSurvey() || !PickSurveyFile(true, &file)) return;
    if (const DWORD error = SaveSurvey(file)) {
        std::wstring text = L"Unable to save the survey to " + file + L'.';
        Survey::AppendSystemError(text, error);
        MessageBox(text.c_str(), kErrorCaption, MB_OK);
    }
}

void COstrevinDlg::OnOpenSurvey() {
    std::wstring file;
    if (!m_surveying && PickSurveyFile(false, &file)) OpenSavedSurvey(file);
}

bool COstrevinDlg::OnFileKey(UINT key) {
    if ((key != 'S' && key != 'O') || ::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0) return false;
    if (key == 'S') OnSaveSurvey();
    else OnOpenSurvey();
    return true;
}

bool COstrevinDlg::PickSurveyFile(bool save, std::wstring* fileName) {
    std::vector<wchar_t> name(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = L"Saved surveys (*.jsonl)\0*.jsonl\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = save ? L"Save survey" : L"Open survey";
    ofn.lpstrDefExt = L"jsonl";
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (!(save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn))) return false;
    *fileName = name.data();
    return true;
}
