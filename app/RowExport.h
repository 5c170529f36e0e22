// Copy and export of a TreeList's rows: the clipboard text of the selected
// rows, and files of every row as CSV or TSV.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace RowExport {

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
// in the copies below.
DWORD ExportRows(HWND treeList, const std::wstring& fileName, const Progress& progress, bool shownOnly = false);

// The header line and one tab-separated line for each selected row (with
// its descendants when withSubtrees); empty when no row is selected.
std::wstring SelectedRowsText(HWND treeList, bool withSubtrees, bool shownOnly = false);

// Puts the text of the selected rows (with their descendants when
// withSubtrees) on the clipboard; returns 0 (also when no row is
// selected) or the system error code, ERROR_NOT_ENOUGH_MEMORY when the text
// does not fit in memory.
DWORD CopySelectedRows(HWND owner, HWND treeList, bool withSubtrees, bool shownOnly = false);

// Replaces the clipboard's contents with text (CF_UNICODETEXT); returns 0
// or the system error code.
DWORD PutOnClipboard(HWND owner, const std::wstring& text);

}  // namespace RowExport
