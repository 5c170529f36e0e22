// Copy and export of a TreeList's rows: the clipboard text of the selected
// rows, and files of every row as CSV or TSV.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "RowReader.h"

namespace RowExport {

// The temporary file a file is written to before it replaces the file,
// beside it and made new so that nothing of anyone else's is overwritten.
// Its name is short ("~ost", the process's number, ".tmp") whatever the
// file's name is, so that a name near the file system's limit for one name
// still has room beside it. It is removed, on every way out (a failed
// write, a stop, an exception), unless it was put in place of the file.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::wstring& fileName);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE handle() const { return m_handle; }
    // 0, or why the file could not be made.
    DWORD error() const { return m_error; }

    // Closes the file and puts it in place of fileName; 0 or the error.
    DWORD PutInPlaceOf(const std::wstring& fileName);

private:
    DWORD Close();

    std::wstring m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_error = 0;
    bool m_kept = false;
};

// The error of the system call that just failed; a failure the system gave
// no code for still counts as one.
DWORD LastError();

// A file name ending in ".tsv" (any case) gets tab-separated fields, any
// other comma-separated ones.
wchar_t SeparatorFor(const std::wstring& fileName);

// The rows written so far and the total; returning false stops the export.
using Progress = std::function<bool(size_t done, size_t total)>;

// Writes the header and every row of treeList to fileName as UTF-8 with a
// byte-order mark, separated as SeparatorFor says: CSV fields quoted where
// they must be, TSV fields with tab, CR, LF and backslash escaped as \t,
// \r, \n and \\ (one line a row). The text goes to a temporary file with
// a short name in the same folder, which replaces fileName only once it is
// complete; on any failure the temporary file is removed and fileName is
// left as it was. Returns 0, or the system error code (ERROR_CANCELLED
// when progress stopped it, ERROR_NOT_ENOUGH_MEMORY when memory ran out).
// With shownOnly, rows the view hides (a filter's) are left out, here and
// in the copies below; cellText gives the texts of the cells it has, here
// and in the copies below.
DWORD ExportRows(HWND treeList, const std::wstring& fileName, const Progress& progress, bool shownOnly = false,
                 const CRowReader::CellText& cellText = {});

// The header line and one tab-separated line for each selected row (with
// its descendants when withSubtrees); empty when no row is selected.
std::wstring SelectedRowsText(HWND treeList, bool withSubtrees, bool shownOnly = false,
                              const CRowReader::CellText& cellText = {});

// Puts the text of the selected rows (with their descendants when
// withSubtrees) on the clipboard; returns 0 (also when no row is
// selected) or the system error code, ERROR_NOT_ENOUGH_MEMORY when the text
// does not fit in memory.
DWORD CopySelectedRows(HWND owner, HWND treeList, bool withSubtrees, bool shownOnly = false,
                       const CRowReader::CellText& cellText = {});

// Replaces the clipboard's contents with text (CF_UNICODETEXT); returns 0
// or the system error code.
DWORD PutOnClipboard(HWND owner, const std::wstring& text);

}  // namespace RowExport
