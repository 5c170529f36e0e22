// The allocated-range report of a sparse file, shown in its "On Disk Size"
// cell.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "FileServices.h"

namespace Survey {

// The longest text a tree-list cell holds, in code units.
constexpr size_t kCellTextLimit = 65535;

// Opens the file with the given flags; INVALID_HANDLE_VALUE on failure.
using FileOpener = std::function<HANDLE(DWORD flags)>;

// Opens the file through open (as the reparse point itself when the
// attributes have FILE_ATTRIBUTE_REPARSE_POINT), replaces sizeText with the
// size read from the handle and onDiskText with the compressed size and a
// line feed, then
// appends one line per allocated range, continuing after ERROR_MORE_DATA
// until the file's size; a failing request ends the report with its error
// line. A size that cannot be read is shown as "Unable to read size.
// Error=..." in its cell, and without the file's size no range is asked
// for. Lines that would take onDiskText past kCellTextLimit are left out
// and end the report. A file that cannot be opened leaves both texts as
// they were. The sizes read go to sizeBytes and onDiskBytes when given
// (-1 for one that could not be read; unchanged when the file was not
// opened).
void AppendSparseRanges(FileServices& files, const FileOpener& open, DWORD attributes,
                        std::wstring& sizeText, std::wstring& onDiskText, long long* sizeBytes = nullptr,
                        long long* onDiskBytes = nullptr);

}  // namespace Survey
