// ostrevin-survey: the survey without a window, for scripts.
//
//   ostrevin-survey.exe PATH [--format csv|tsv|jsonl] [--output FILE]
//   ostrevin-survey.exe --help        (also -h and /?)
//
// Prints one line per row of the result view (the surveyed directory's own
// row first, each directory before its entries): the full path, the depth
// and the six column texts, as CSV (the default), TSV or JSON lines, in
// UTF-8. A TSV record is one line: tab, CR, LF and backslash inside a field
// are written as \t, \r, \n and \\. Each error goes to standard error as
// one line: the directory it concerns, ": ", then the text the program's
// message box shows. Exit code:
//   0  a complete survey;
//   1  some directories could not be read;
//   2  bad arguments, a directory that cannot be listed at all, or an
//      output that cannot be written (a closed pipe, a full disk, an output
//      file deleted meanwhile): the survey stops at the first failed write;
//   3  stopped by Ctrl+C, Ctrl+Break or the closing of the console: every
//      line printed is complete, the listing is not.
#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "TextRowSink.h"

namespace {

constexpr int kComplete = 0;
constexpr int kSomeUnread = 1;
constexpr int kFailed = 2;
constexpr int kInterrupted = 3;

constexpr wchar_t kUsage[] =
    L"usage: ostrevin-survey PATH [--format csv|tsv|jsonl] [--output FILE]\n"
    L"       ostrevin-survey --help\n"
    L"Surveys the directory tree at PATH and prints one line per entry: its full\n"
    L"path, depth, name, short name, size, on-disk size, attributes and extended\n"
    L"attributes, as CSV (the default), TSV (tab, CR, LF and backslash inside a\n"
    L"field written as \\t, \\r, \\n, \\\\) or JSON lines, in UTF-8, to standard\n"
    L"output or FILE. Errors go to standard error, each after the path of the\n"
    L"directory it concerns.\n"
    L"Exit code: 0 complete, 1 some directories could not be read, 2 bad\n"
    L"arguments, PATH cannot be listed or the output cannot be written,\n"
    L"3 stopped by Ctrl+C, Ctrl+Break or the console's closing.\n";

// How long the closing of the console waits for the survey to write its
// last lines; the system ends the process when the handler returns.
constexpr DWORD kCloseGraceMs = 4000;

// Set by the console's control handler, which runs on a thread of its own;
// read by the survey's pace callback.
std::atomic<bool> g_stopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_stopRequested = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
        g_stopRequested = true;
        // The process ends when the main thread finishes or this wait does.
        ::Sleep(kCloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

bool WriteAll(HANDLE out, const char* bytes, size_t count) {
    while (count > 0) {
        const DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!::WriteFile(out, bytes, chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

void Print(DWORD stdHandle, std::wstring text) {
    if (text.empty() || text.back() != L'\n') text += L'\n';
    std::string bytes;
    Survey::AppendUtf8(bytes, text);
    WriteAll(::GetStdHandle(stdHandle), bytes.data(), bytes.size());
}

void PrintError(std::wstring text) { Print(STD_ERROR_HANDLE, std::move(text)); }

// Where the lines go: standard output or the file of --output. Keeps the
// error of the first write that failed.
class Output {
public:
    // The standard output.
    Output() : m_handle(::GetStdHandle(STD_OUTPUT_HANDLE)), m_name(L"standard output") {
        DWORD mode = 0;
        if (::GetConsoleMode(m_handle, &mode)) ::SetConsoleOutputCP(CP_UTF8);
    }
    // A file made anew; error() tells whether it could be made.
    explicit Output(const std::wstring& fileName) : m_name(fileName), m_file(true) {
        m_handle = ::CreateFileW(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) m_error = ::GetLastError();
    }
    ~Output() {
        if (m_file && m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool Write(const char* bytes, size_t count) {
        if (m_error || m_deleted) return false;
        if (!WriteAll(m_handle, bytes, count)) {
            m_error = ::GetLastError();
            if (!m_error) m_error = ERROR_WRITE_FAULT;
            return false;
        }
        // A file deleted while it is written (on a host that allows it)
        // still takes every write, and the lines would be lost unseen.
        FILE_STANDARD_INFO info{};
        if (m_file && ::GetFileInformationByHandleEx(m_handle, FileStandardInfo, &info, sizeof info) &&
            (info.NumberOfLinks == 0 || info.DeletePending))
            m_deleted = true;
        return !m_deleted;
    }

    bool failed() const { return m_error || m_deleted; }

    // What went wrong, for standard error.
    std::wstring Failure(const wchar_t* what) const {
        std::wstring text = std::wstring(what) + L' ' + m_name + L'.';
        if (m_deleted) text += L" The file was deleted while it was written.";
        else Survey::AppendSystemError(text, m_error);
        return text;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_name;
    bool m_file = false;
    DWORD m_error = 0;
    bool m_deleted = false;
};

enum class Parsed { Survey, Help, Bad };

struct Arguments {
    std::wstring path;
    Survey::TextFormat format = Survey::TextFormat::Csv;
    std::wstring output;  // empty: standard output
};

Parsed Parse(int argc, wchar_t** argv, Arguments* args) {
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg = argv[i];
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            return Parsed::Help;
        } else if (arg == L"--format" && i + 1 < argc) {
            const std::wstring_view format = argv[++i];
            if (format == L"csv") args->format = Survey::TextFormat::Csv;
            else if (format == L"tsv") args->format = Survey::TextFormat::Tsv;
            else if (format == L"jsonl") args->format = Survey::TextFormat::Jsonl;
            else return Parsed::Bad;
        } else if (arg == L"--output" && i + 1 < argc) {
            args->output = argv[++i];
            if (args->output.empty()) return Parsed::Bad;
        } else if (arg.rfind(L"--", 0) == 0 || havePath) {
            return Parsed::Bad;
        } else {
            args->path = arg;
            havePath = true;
        }
    }
    return havePath ? Parsed::Survey : Parsed::Bad;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Arguments args;
    switch (Parse(argc, argv, &args)) {
    case Parsed::Help: Print(STD_OUTPUT_HANDLE, kUsage); return kComplete;
    case Parsed::Bad: PrintError(kUsage); return kFailed;
    case Parsed::Survey: break;
    }
    Output out = args.output.empty() ? Output() : Output(args.output);
    if (out.failed()) {
        PrintError(out.Failure(L"Unable to create"));
        return kFailed;
    }
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    KernelIf::CKernelIf kernelIf;
    Survey::EnableBackupPrivilege();
    Survey::TextRowSink sink(args.format, [&out](const char* bytes, size_t count) { return out.Write(bytes, count); });
    Survey::CDirectorySurvey* reporter = nullptr;
    Survey::CDirectorySurvey survey(&kernelIf, sink, [&reporter](const std::wstring& text) {
        // The directory being opened or read when the error was met.
        const std::wstring_view directory = reporter ? reporter->CurrentDirectory() : std::wstring_view();
        PrintError(directory.empty() ? text : std::wstring(directory) + L": " + text);
    });
    reporter = &survey;
    // A failed write ends the survey (nothing more could be told), and so
    // does Ctrl+C; the rows begun are finished, so the last line is whole.
    survey.SetPace([&sink] { return !sink.failed() && !g_stopRequested; });
    sink.WriteHeader();
    survey.QueryDirectory(args.path, survey.InsertTreeItem(args.path.c_str(), TVI_ROOT));
    if (!sink.Flush()) {
        PrintError(out.Failure(L"Unable to write to"));
        return kFailed;
    }

    const Survey::SurveyTotals& totals = survey.Totals();
    if (totals.stopped) {
        PrintError(L"Stopped: the listing is incomplete.");
        return kInterrupted;
    }
    if (totals.rootUnreadable) return kFailed;
    return totals.errors ? kSomeUnread : kComplete;
}
