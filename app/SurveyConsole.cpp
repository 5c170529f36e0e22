// ostrevin-survey: the survey without a window, for scripts.
//
//   ostrevin-survey.exe PATH [--format csv|tsv|jsonl] [--output FILE]
//
// Prints one line per row of the result view (the surveyed directory's own
// row first, each directory before its entries): the full path, the depth
// and the six column texts, as CSV (the default), TSV or JSON lines, in
// UTF-8. Error texts go to standard error as the program's message boxes
// show them. Exit code: 0 for a complete survey, 1 when some directories
// could not be read, 2 for bad arguments, an output that cannot be
// written or a directory that cannot be listed at all.
#include <windows.h>

#include <string>

#include "DirectorySurvey.h"
#include "Formatting.h"
#include "KernelIf.h"
#include "TextRowSink.h"

namespace {

constexpr int kComplete = 0;
constexpr int kSomeUnread = 1;
constexpr int kFailed = 2;

bool WriteAll(HANDLE out, const char* bytes, size_t count) {
    while (count > 0) {
        const DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!::WriteFile(out, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

void PrintError(std::wstring text) {
    if (text.empty() || text.back() != L'\n') text += L'\n';
    std::string bytes;
    Survey::AppendUtf8(bytes, text);
    WriteAll(::GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size());
}

void PrintSystemError(const wchar_t* what) {
    std::wstring text = what;
    text += L" Error=";
    Survey::AppendDecimalAndHex(text, ::GetLastError());
    PrintError(text);
}

struct Arguments {
    std::wstring path;
    Survey::TextFormat format = Survey::TextFormat::Csv;
    std::wstring output;  // empty: standard output
};

bool Parse(int argc, wchar_t** argv, Arguments* args) {
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--format" && i + 1 < argc) {
            const std::wstring format = argv[++i];
            if (format == L"csv") args->format = Survey::TextFormat::Csv;
            else if (format == L"tsv") args->format = Survey::TextFormat::Tsv;
            else if (format == L"jsonl") args->format = Survey::TextFormat::Jsonl;
            else return false;
        } else if (arg == L"--output" && i + 1 < argc) {
            args->output = argv[++i];
            if (args->output.empty()) return false;
        } else if (arg.rfind(L"--", 0) == 0 || havePath) {
            return false;
        } else {
            args->path = arg;
            havePath = true;
        }
    }
    return havePath;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        PrintError(L"usage: ostrevin-survey PATH [--format csv|tsv|jsonl] [--output FILE]");
        return kFailed;
    }
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!args.output.empty()) {
        out = ::CreateFileW(args.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            PrintSystemError(L"Unable to create the output file.");
            return kFailed;
        }
    } else {
        DWORD mode = 0;
        if (::GetConsoleMode(out, &mode)) ::SetConsoleOutputCP(CP_UTF8);
    }

    KernelIf::CKernelIf kernelIf;
    Survey::EnableBackupPrivilege();
    Survey::TextRowSink sink(args.format, [out](const char* bytes, size_t count) { return WriteAll(out, bytes, count); });
    Survey::CDirectorySurvey survey(&kernelIf, sink, PrintError);
    // A failed write ends the survey: nothing more could be told.
    survey.SetPace([&sink] { return !sink.failed(); });
    sink.WriteHeader();
    survey.QueryDirectory(args.path, survey.InsertTreeItem(args.path.c_str(), TVI_ROOT));
    const bool written = sink.Flush();
    if (!written) PrintSystemError(L"Unable to write the output.");
    if (!args.output.empty()) ::CloseHandle(out);

    const Survey::SurveyTotals& totals = survey.Totals();
    if (!written || totals.rootUnreadable) return kFailed;
    return totals.errors ? kSomeUnread : kComplete;
}
