#include "RowExport.h"

#include <cstring>
#include <cwctype>
#include <vector>

#include "RowReader.h"
#include "TreeList.h"

namespace RowExport {

namespace {

constexpr size_t kWriteChunk = 1 << 20;      // bytes gathered before each write
constexpr size_t kProgressEvery = 4096;      // rows between two progress calls

// The error of the call that just failed; a failure the system gave no
// code for still counts as one.
DWORD LastError() {
    const DWORD error = ::GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
}

// The temporary file beside fileName, made new so that nothing of anyone
// else's is overwritten.
HANDLE CreateTemporaryFile(const std::wstring& fileName, std::wstring* temporary) {
    const std::wstring base = fileName + L"." + std::to_wstring(::GetCurrentProcessId());
    for (int attempt = 0;; ++attempt) {
        *temporary = base + (attempt ? L"-" + std::to_wstring(attempt) : L"") + L".tmp";
        HANDLE file = ::CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS || attempt == 99) return file;
    }
}

// Gathers UTF-8 text and writes it in large pieces; the first failure is kept.
class FileWriter {
public:
    explicit FileWriter(HANDLE file) : m_file(file), m_buffer(kWriteChunk) {}

    void Append(const char* bytes, size_t count) {
        unsigned char* out = Room(count);
        std::memcpy(out, bytes, count);
        m_used += count;
    }

    // The line in UTF-8; a lone surrogate becomes U+FFFD.
    void AppendLine(const std::wstring& line) {
        // At most three bytes for each UTF-16 unit.
        unsigned char* const start = Room(line.size() * 3);
        unsigned char* out = start;
        const wchar_t* in = line.data();
        const wchar_t* const end = in + line.size();
        while (in < end) {
            const unsigned c = static_cast<unsigned short>(*in++);
            if (c < 0x80) {
                *out++ = static_cast<unsigned char>(c);
                continue;
            }
            unsigned code = c;
            if (c >= 0xD800 && c < 0xDC00 && in < end && static_cast<unsigned short>(*in) >= 0xDC00 &&
                static_cast<unsigned short>(*in) < 0xE000) {
                code = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned short>(*in++) - 0xDC00);
            } else if (c >= 0xD800 && c < 0xE000) {
                code = 0xFFFD;
            }
            if (code < 0x800) {
                *out++ = static_cast<unsigned char>(0xC0 | (code >> 6));
            } else {
                if (code < 0x10000) {
                    *out++ = static_cast<unsigned char>(0xE0 | (code >> 12));
                } else {
                    *out++ = static_cast<unsigned char>(0xF0 | (code >> 18));
                    *out++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
                }
                *out++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            }
            *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
        m_used += static_cast<size_t>(out - start);
    }

    void Flush() {
        if (!m_error && m_used) {
            DWORD written = 0;
            if (!::WriteFile(m_file, m_buffer.data(), static_cast<DWORD>(m_used), &written, nullptr))
                m_error = LastError();
            else if (written != m_used)
                m_error = ERROR_DISK_FULL;
        }
        m_used = 0;
    }
    DWORD Error() const { return m_error; }

private:
    // Space for count more bytes, written out first when the buffer is full.
    unsigned char* Room(size_t count) {
        if (m_used + count > m_buffer.size()) {
            Flush();
            if (count > m_buffer.size()) m_buffer.resize(count);
        }
        return m_buffer.data() + m_used;
    }

    HANDLE m_file;
    std::vector<unsigned char> m_buffer;
    size_t m_used = 0;
    DWORD m_error = 0;
};

}  // namespace

wchar_t SeparatorFor(const std::wstring& fileName) {
    const size_t dot = fileName.find_last_of(L".\\/");
    if (dot == std::wstring::npos || fileName[dot] != L'.') return L',';
    std::wstring extension = fileName.substr(dot + 1);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension == L"tsv" ? L'\t' : L',';
}

DWORD ExportRows(HWND treeList, const std::wstring& fileName, const Progress& progress) {
    // A read-only file or a folder under the name is refused before any
    // work, as the rename at the end would be (and is not on every system).
    const DWORD attributes = ::GetFileAttributesW(fileName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return ERROR_ACCESS_DENIED;

    const wchar_t separator = SeparatorFor(fileName);
    std::wstring temporary;
    HANDLE file = CreateTemporaryFile(fileName, &temporary);
    if (file == INVALID_HANDLE_VALUE) return LastError();

    FileWriter writer(file);
    writer.Append("\xEF\xBB\xBF", 3);
    CRowReader reader(treeList);
    std::wstring line;
    RowText::AppendLine(line, reader.HeaderFields(), separator);
    writer.AppendLine(line);

    const auto total = static_cast<size_t>(::SendMessageW(treeList, TVM_GETCOUNT, 0, 0));
    size_t done = 0;
    bool stopped = false;
    reader.ForEachRow(RowScope::All, [&](const std::vector<std::wstring>& fields) {
        line.clear();
        RowText::AppendLine(line, fields, separator);
        writer.AppendLine(line);
        if (++done % kProgressEvery == 0 && progress && !progress(done, total)) stopped = true;
        return !stopped && !writer.Error();
    });
    writer.Flush();
    if (progress && !stopped && !progress(done, total)) stopped = true;

    DWORD error = stopped ? ERROR_CANCELLED : writer.Error();
    if (!::CloseHandle(file) && !error) error = LastError();
    if (!error && !::MoveFileExW(temporary.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING))
        error = LastError();
    if (error) ::DeleteFileW(temporary.c_str());
    return error;
}

std::wstring SelectedRowsText(HWND treeList, bool withSubtrees) {
    CRowReader reader(treeList);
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
