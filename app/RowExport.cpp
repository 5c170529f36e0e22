#include "RowExport.h"

#include <cstring>
#include <cwctype>
#include <new>
#include <string>
#include <vector>

#include "RowReader.h"
#include "TextRowSink.h"
#include "TreeList.h"

namespace RowExport {

namespace {

constexpr size_t kWriteChunk = 1 << 20;      // bytes gathered before each write
constexpr size_t kProgressEvery = 4096;      // rows between two progress calls

// Gathers UTF-8 text and writes it in large pieces; the first failure is kept.
class FileWriter {
public:
    explicit FileWriter(HANDLE file) : m_file(file) { m_buffer.reserve(kWriteChunk * 2); }

    void Append(const char* bytes, size_t count) {
        m_buffer.append(bytes, count);
        WriteWhenFull();
    }
    // The line in UTF-8; a lone surrogate becomes U+FFFD.
    void AppendLine(const std::wstring& line) {
        Survey::AppendUtf8(m_buffer, line);
        WriteWhenFull();
    }

    void Flush() {
        if (!m_error && !m_buffer.empty()) {
            DWORD written = 0;
            if (!::WriteFile(m_file, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &written, nullptr))
                m_error = LastError();
            else if (written != m_buffer.size())
                m_error = ERROR_DISK_FULL;
        }
        m_buffer.clear();
    }
    DWORD Error() const { return m_error; }

private:
    void WriteWhenFull() {
        if (m_buffer.size() >= kWriteChunk) Flush();
    }

    HANDLE m_file;
    std::string m_buffer;
    DWORD m_error = 0;
};

// One line of the file: CSV fields quoted where they must be, TSV fields
// escaped so that each record is one physical line.
void AppendFileLine(std::wstring& line, const std::vector<std::wstring>& fields, wchar_t separator) {
    if (separator != L'\t') return RowText::AppendLine(line, fields, separator);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += L'\t';
        Survey::AppendEscapedTsvField(line, fields[i]);
    }
    line += L"\r\n";
}

}  // namespace

DWORD LastError() {
    const DWORD error = ::GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
}

TemporaryFile::TemporaryFile(const std::wstring& fileName) {
    // The folder part, as typed: "C:" of "C:rows.csv" too.
    const size_t folderEnd = fileName.find_last_of(L"\\/:");
    const std::wstring folder = folderEnd == std::wstring::npos ? L"" : fileName.substr(0, folderEnd + 1);
    const std::wstring process = std::to_wstring(::GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = folder + L"~ost" + process + (attempt ? L"-" + std::to_wstring(attempt) : L"") + L".tmp";
        m_handle = ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (m_handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (m_handle == INVALID_HANDLE_VALUE) m_error = LastError();
}

TemporaryFile::~TemporaryFile() {
    Close();
    // A name it could not make may be someone else's file.
    if (!m_error && !m_kept) ::DeleteFileW(m_path.c_str());
}

DWORD TemporaryFile::PutInPlaceOf(const std::wstring& fileName) {
    DWORD error = Close();
    if (!error && !::MoveFileExW(m_path.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING)) error = LastError();
    m_kept = !error;
    return error;
}

DWORD TemporaryFile::Close() {
    if (m_handle == INVALID_HANDLE_VALUE) return 0;
    const DWORD error = ::CloseHandle(m_handle) ? 0 : LastError();
    m_handle = INVALID_HANDLE_VALUE;
    return error;
}

wchar_t SeparatorFor(const std::wstring& fileName) {
    const size_t dot = fileName.find_last_of(L".\\/");
    if (dot == std::wstring::npos || fileName[dot] != L'.') return L',';
    std::wstring extension = fileName.substr(dot + 1);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension == L"tsv" ? L'\t' : L',';
}

// ExportRows without the handling of running out of memory.
static DWORD WriteExport(HWND treeList, const std::wstring& fileName, const Progress& progress, bool shownOnly,
                         const CRowReader::CellText& cellText) {
    // A read-only file or a folder under the name is refused before any
    // work, as the rename at the end would be (and is not on every system).
    const DWORD attributes = ::GetFileAttributesW(fileName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return ERROR_ACCESS_DENIED;

    const wchar_t separator = SeparatorFor(fileName);
    TemporaryFile temporary(fileName);
    if (temporary.error()) return temporary.error();

    FileWriter writer(temporary.handle());
    writer.Append("\xEF\xBB\xBF", 3);
    CRowReader reader(treeList, shownOnly, cellText);
    std::wstring line;
    AppendFileLine(line, reader.HeaderFields(), separator);
    writer.AppendLine(line);

    const auto total = static_cast<size_t>(::SendMessageW(treeList, TVM_GETCOUNT, 0, 0));
    size_t done = 0;
    bool stopped = false;
    reader.ForEachRow(RowScope::All, [&](const std::vector<std::wstring>& fields) {
        line.clear();
        AppendFileLine(line, fields, separator);
        writer.AppendLine(line);
        if (++done % kProgressEvery == 0 && progress && !progress(done, total)) stopped = true;
        return !stopped && !writer.Error();
    });
    writer.Flush();
    if (progress && !stopped && !progress(done, total)) stopped = true;

    if (stopped) return ERROR_CANCELLED;
    if (writer.Error()) return writer.Error();
    return temporary.PutInPlaceOf(fileName);
}

// Running out of memory ends the export as any failure does: the
// temporary file is removed on the way out and the target stays as it was.
DWORD ExportRows(HWND treeList, const std::wstring& fileName, const Progress& progress, bool shownOnly,
                 const CRowReader::CellText& cellText) {
    try {
        return WriteExport(treeList, fileName, progress, shownOnly, cellText);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD CopySelectedRows(HWND owner, HWND treeList, bool withSubtrees, bool shownOnly,
                       const CRowReader::CellText& cellText) {
    try {
        const std::wstring text = SelectedRowsText(treeList, withSubtrees, shownOnly, cellText);
        return text.empty() ? 0 : PutOnClipboard(owner, text);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::wstring SelectedRowsText(HWND treeList, bool withSubtrees, bool shownOnly,
                              const CRowReader::CellText& cellText) {
    CRowReader reader(treeList, shownOnly, cellText);
    if (!reader.HasSelection()) return {};
    std::wstring text;
    RowText::AppendLine(text, reader.HeaderFields(), L'\t');
    reader.ForEachRow(withSubtrees ? RowScope::SelectedWithSubtrees : RowScope::Selected,
                      [&text](const std::vector<std::wstring>& fields) {
                          RowText::AppendLine(text, fields, L'\t');
                          return true;
                      });
    return text;
}

DWORD PutOnClipboard(HWND owner, const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return LastError();
    void* data = ::GlobalLock(memory);
    std::memcpy(data, text.c_str(), bytes);
    ::GlobalUnlock(memory);
    DWORD error = 0;
    if (!::OpenClipboard(owner)) {
        error = LastError();
    } else {
        // The clipboard owns the memory once it has taken it.
        if (!::EmptyClipboard() || !::SetClipboardData(CF_UNICODETEXT, memory)) error = LastError();
        else memory = nullptr;
        ::CloseClipboard();
    }
    if (memory) ::GlobalFree(memory);
    return error;
}

}  // namespace RowExport
