#include "SparseReport.h"

#include <memory>
#include <new>

#include "Formatting.h"

namespace Survey {

namespace {

constexpr DWORD kRangesPerAnswer = 1024;

// Appends a whole line when the text stays within a cell; false otherwise.
bool AppendWholeLine(std::wstring& text, const std::wstring& line) {
    if (text.size() + line.size() > kCellTextLimit) return false;
    text += line;
    return true;
}

std::wstring RangeLine(const FILE_ALLOCATED_RANGE_BUFFER& range) {
    std::wstring line = L" SparseOnDiskBlock_Offset: ";
    line += FormatDigitGroups(range.FileOffset.QuadPart);
    line += L"  Length: ";
    line += FormatDigitGroups(range.Length.QuadPart);
    line += L'\n';
    return line;
}

// Appends the lines of the allocated ranges of the open file from offset 0
// to size, continuing after ERROR_MORE_DATA, until a request succeeds or
// fails, or the text is full.
void AppendRangeLines(FileServices& files, HANDLE file, long long size, FILE_ALLOCATED_RANGE_BUFFER* answer,
                      std::wstring& text) {
    FILE_ALLOCATED_RANGE_BUFFER from{};
    from.Length.QuadPart = size;
    for (;;) {
        DWORD bytes = 0;
        const bool ok = files.QueryAllocatedRanges(file, from, answer,
                                                   kRangesPerAnswer * sizeof(FILE_ALLOCATED_RANGE_BUFFER), &bytes);
        if (!ok) {
            const DWORD error = files.LastError();
            if (error != ERROR_MORE_DATA) {
                std::wstring line = L"Unable to read sparse info. Error=";
                AppendDecimalAndHex(line, error);
                line += L'\n';
                AppendWholeLine(text, line);
                return;
            }
        }
        const DWORD count = bytes / sizeof(FILE_ALLOCATED_RANGE_BUFFER);
        for (DWORD i = 0; i < count; ++i)
            if (!AppendWholeLine(text, RangeLine(answer[i]))) return;
        if (ok || count == 0) return;
        // More ranges follow: go on after the last one, up to the size of
        // the open file (the directory entry's size may be stale).
        const FILE_ALLOCATED_RANGE_BUFFER& last = answer[count - 1];
        from.FileOffset.QuadPart = last.FileOffset.QuadPart + last.Length.QuadPart;
        from.Length.QuadPart = size - from.FileOffset.QuadPart;
    }
}

// The text of a size, or of the error that kept it from being read (-1).
std::wstring SizeOrError(FileServices& files, long long size) {
    if (size >= 0) return FormatSizeText(size);
    std::wstring text = L"Unable to read size. Error=";
    AppendDecimalAndHex(text, files.LastError());
    return text;
}

}  // namespace

void AppendSparseRanges(FileServices& files, const FileOpener& open, DWORD attributes,
                        std::wstring& sizeText, std::wstring& onDiskText, long long* sizeBytes,
                        long long* onDiskBytes) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = open(flags);
    if (file == INVALID_HANDLE_VALUE) return;

    const long long size = files.Size(file);
    sizeText = SizeOrError(files, size);
    const long long onDisk = files.CompressedSize(file);
    onDiskText = SizeOrError(files, onDisk);
    if (sizeBytes) *sizeBytes = size;
    if (onDiskBytes) *onDiskBytes = onDisk;
    onDiskText += L'\n';
    // Without the file's size there is no end to ask the ranges up to.
    std::unique_ptr<FILE_ALLOCATED_RANGE_BUFFER[]> answer(new (std::nothrow) FILE_ALLOCATED_RANGE_BUFFER[kRangesPerAnswer]);
    if (answer && size >= 0) AppendRangeLines(files, file, size, answer.get(), onDiskText);
    files.Close(file);
}

}  // namespace Survey
