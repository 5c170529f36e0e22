// ostrevin-survey: the survey without a window, for scripts.
//
//   ostrevin-survey.exe PATH [--format csv|tsv|jsonl] [--output FILE] [--totals] [--threads N]
//                      [--fields NAME,NAME,...|all] [--class both|idboth|idextd]
//   ostrevin-survey.exe --compare OLD NEW [--format csv|tsv|jsonl] [--output FILE]
//   ostrevin-survey.exe --help        (also -h and /?)
//   ostrevin-survey.exe --version
//
// Each option comes at most once, with a value that is not itself an
// option. Quotes only group: a backslash before a quote is a backslash, so
// "C:\dir\" is the folder C:\dir\ (no argument here can hold a quote).
//
// Prints one line per row of the result view (the surveyed directory's own
// row first, each directory before its entries): the full path, the depth
// and the six column texts, as CSV (the default), TSV or JSON lines, in
// UTF-8. A TSV record is one line: tab, CR, LF and backslash inside a field
// are written as \t, \r, \n and \\. With --totals each line ends with
// four more fields, the totals below a directory (a file's own sizes), and
// a directory's line comes after its entries, once its totals are known.
// --fields chooses the fields and their order: the names of the header
// (Path, Depth, the six captions, the four totals) and the record's exact
// values (EndOfFile, AllocationSize, FileAttributes, EaSize, ReparseTag,
// CreationTime, LastAccessTime, LastWriteTime, ChangeTime, FileIndex,
// FileId), which JSON lines carry in an object "raw"; "all" is every field
// but the totals, which --totals adds.
// --class chooses the query's information class: FileBothDirectoryInformation
// (both, the default), FileIdBothDirectoryInformation (idboth: a 64-bit file
// id) or FileIdExtdDirectoryInformation (idextd: a 128-bit file id and the
// reparse tag, no short name). A file system that refuses it is reported
// as an error of the directory; no other class is asked instead.
// --compare reads two saved surveys (JSON lines of --format jsonl, best
// with --fields all) and prints one line per difference: Kind (added,
// removed, moved, changed), Path, Field, Old, New; it exits 0 when there
// are none, 1 when there are, 2 on errors (a file that cannot be read, or
// its first bad line, told on standard error).
// Each error goes to standard error as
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

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "DirectorySurvey.h"
#include "DirectoryTotals.h"
#include "KernelIf.h"
#include "OstrevinVersion.h"
#include "Fields.h"
#include "SavedSurvey.h"
#include "SurveyCompare.h"
#include "TextRowSink.h"

namespace {

constexpr int kComplete = 0;
constexpr int kSomeUnread = 1;
constexpr int kDifferent = 1;   // --compare found differences
constexpr int kFailed = 2;
constexpr int kInterrupted = 3;

constexpr wchar_t kUsage[] =
    L"usage: ostrevin-survey PATH [--format csv|tsv|jsonl] [--output FILE] [--totals]\n"
    L"                       [--threads N] [--fields NAME,NAME,...|all]\n"
    L"                       [--class both|idboth|idextd]\n"
    L"       ostrevin-survey --compare OLD NEW [--format csv|tsv|jsonl] [--output FILE]\n"
    L"       ostrevin-survey --help\n"
    L"       ostrevin-survey --version\n"
    L"Surveys the directory tree at PATH and prints one line per entry: its full\n"
    L"path, depth, name, short name, size, on-disk size, attributes and extended\n"
    L"attributes, as CSV (the default), TSV (tab, CR, LF and backslash inside a\n"
    L"field written as \\t, \\r, \\n, \\\\) or JSON lines, in UTF-8, to standard\n"
    L"output or FILE. Errors go to standard error, each after the path of the\n"
    L"directory it concerns.\n"
    L"--totals adds the fields Total Size, Total On Disk, Files and Folders: what\n"
    L"lies below each directory (\u2265 before a total that is a lower bound, where a\n"
    L"listing below was cut); a directory's line then follows its entries.\n"
    L"--threads N reads up to N directories at once (1 to 8; by default one per\n"
    L"logical processor, at most 8, and 1 on a disk that reports a seek penalty).\n"
    L"The output is the same with any N.\n"
    L"--fields chooses the fields, in order, by name: Path, Depth, FileName,\n"
    L"ShortName, Complete Size, On Disk Size, Attributes, Extended Attributes,\n"
    L"Total Size, Total On Disk, Files, Folders, and the record's exact values\n"
    L"EndOfFile, AllocationSize, FileAttributes, EaSize, ReparseTag (numbers),\n"
    L"CreationTime, LastAccessTime, LastWriteTime, ChangeTime (ISO 8601 UTC),\n"
    L"FileIndex (a number) and FileId (hexadecimal); JSON lines carry these in\n"
    L"an object \"raw\", null where an entry has none. \"all\" is every field but\n"
    L"the totals, which --totals adds.\n"
    L"--class chooses the query's information class: both (the default,\n"
    L"FileBothDirectoryInformation), idboth (FileIdBothDirectoryInformation, with\n"
    L"a 64-bit file id) or idextd (FileIdExtdDirectoryInformation, with a 128-bit\n"
    L"file id and the reparse tag, no short name). A file system that refuses\n"
    L"the class is reported as an error; no other class is asked instead.\n"
    L"--compare reads two saved surveys (JSON lines) and prints one line per\n"
    L"difference: Kind (added, removed, moved, changed), Path, Field, Old, New;\n"
    L"exit code 0 when there are none, 1 when there are, 2 on errors.\n"
    L"Exit code: 0 complete, 1 some directories could not be read, 2 bad\n"
    L"arguments, PATH cannot be listed or the output cannot be written,\n"
    L"3 stopped by Ctrl+C, Ctrl+Break or the console's closing.\n";

// How long the closing of the console waits for the survey to write its
// last lines; the system ends the process when the handler returns.
constexpr DWORD kCloseGraceMs = 4000;

// Set by the console's control handler, which runs on a thread of its own;
// read by the survey's pace callback.
std::atomic<bool> g_stopRequested{false};

// The console's output code page as the program found it, while the
// program has it set to UTF-8; 0 otherwise.
std::atomic<UINT> g_usersCodePage{0};

// Gives the console back the code page the program found; once only,
// whichever way out comes first.
void RestoreConsoleCodePage() {
    if (const UINT page = g_usersCodePage.exchange(0)) ::SetConsoleOutputCP(page);
}

// UTF-8 for the console while the program writes to it (the lines are
// UTF-8): set when standard output or standard error is a console, given
// back when the program ends.
class Utf8Console {
public:
    Utf8Console() {
        DWORD mode = 0;
        if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
            !::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode))
            return;
        const UINT page = ::GetConsoleOutputCP();
        if (page == 0 || page == CP_UTF8) return;
        g_usersCodePage = page;
        ::SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() { RestoreConsoleCodePage(); }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;
};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The survey stops and the program ends the usual way.
        g_stopRequested = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
        g_stopRequested = true;
        // The process ends when the main thread finishes or this wait does;
        // in the second case the main thread has no chance to give the
        // code page back.
        ::Sleep(kCloseGraceMs);
        RestoreConsoleCodePage();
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
    Output() : m_handle(::GetStdHandle(STD_OUTPUT_HANDLE)), m_name(L"standard output") {}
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

enum class Parsed { Survey, Compare, Help, Version, Bad };

struct Arguments {
    std::wstring path;
    Survey::TextFormat format = Survey::TextFormat::Csv;
    std::wstring output;  // empty: standard output
    bool totals = false;
    std::vector<Survey::FieldId> fields;   // empty: the default fields
    std::wstring compare[2];               // --compare OLD NEW
    unsigned threads = 0;  // 0: the default for the path's volume
    Survey::InfoClass infoClass = Survey::InfoClass::Both;
};

// A thread count of --threads: a decimal number from 1 to the most.
bool ParseThreads(std::wstring_view text, unsigned* threads) {
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value < 1 || value > Survey::kMaxSurveyThreads) return false;
    *threads = value;
    return true;
}

bool IsOption(std::wstring_view arg) { return arg.rfind(L"--", 0) == 0; }

Parsed Parse(const std::vector<std::wstring>& argv, Arguments* args) {
    bool havePath = false, haveFormat = false, haveOutput = false, haveTotals = false, haveFields = false,
         haveThreads = false, haveClass = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::wstring_view arg = argv[i];
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") return Parsed::Help;
        if (arg == L"--version") return Parsed::Version;
        if (arg == L"--format" || arg == L"--output") {
            // Once each, followed by a value that is not an option.
            bool& seen = arg == L"--format" ? haveFormat : haveOutput;
            if (seen || i + 1 >= argv.size() || IsOption(argv[i + 1])) return Parsed::Bad;
            seen = true;
            const std::wstring& value = argv[++i];
            if (arg == L"--output" && !value.empty()) args->output = value;
            else if (arg == L"--output") return Parsed::Bad;
            else if (value == L"csv") args->format = Survey::TextFormat::Csv;
            else if (value == L"tsv") args->format = Survey::TextFormat::Tsv;
            else if (value == L"jsonl") args->format = Survey::TextFormat::Jsonl;
            else return Parsed::Bad;
        } else if (arg == L"--threads") {
            if (haveThreads || i + 1 >= argv.size() || !ParseThreads(argv[i + 1], &args->threads)) return Parsed::Bad;
            haveThreads = true;
            ++i;
        } else if (arg == L"--class") {
            if (haveClass || i + 1 >= argv.size() || !Survey::ParseInfoClass(argv[i + 1], args->infoClass))
                return Parsed::Bad;
            haveClass = true;
            ++i;
        } else if (arg == L"--compare") {
            if (!args->compare[0].empty() || i + 2 >= argv.size() || IsOption(argv[i + 1]) ||
                IsOption(argv[i + 2]) || argv[i + 1].empty() || argv[i + 2].empty())
                return Parsed::Bad;
            args->compare[0] = argv[++i];
            args->compare[1] = argv[++i];
        } else if (arg == L"--fields") {
            std::wstring bad;
            if (haveFields || i + 1 >= argv.size() || IsOption(argv[i + 1]) ||
                !Survey::ParseFieldList(argv[++i], args->fields, bad))
                return Parsed::Bad;
            haveFields = true;
        } else if (arg == L"--totals" && !haveTotals) {
            haveTotals = args->totals = true;
        } else if (IsOption(arg) || havePath) {
            return Parsed::Bad;
        } else {
            args->path = arg;
            havePath = true;
        }
    }
    if (!args->compare[0].empty())
        return havePath || haveFields || haveTotals || haveThreads || haveClass ? Parsed::Bad : Parsed::Compare;
    if (!havePath) return Parsed::Bad;
    // --totals adds the totals the list does not name; named totals count
    // the subtrees as --totals does.
    if (!haveFields) args->fields = Survey::DefaultFields(args->totals);
    for (const Survey::FieldId total : {Survey::FieldId::TotalSize, Survey::FieldId::TotalOnDisk,
                                        Survey::FieldId::Files, Survey::FieldId::Folders})
        if (args->totals && std::find(args->fields.begin(), args->fields.end(), total) == args->fields.end())
            args->fields.push_back(total);
    args->totals = std::any_of(args->fields.begin(), args->fields.end(), Survey::IsTotalField);
    return Parsed::Survey;
}

// One line of fields in the format chosen: CSV or TSV fields, or a JSON
// object with the names as keys.
void AppendLine(std::string& out, Survey::TextFormat format, const wchar_t* const names[],
                const std::wstring_view values[], size_t count) {
    std::wstring line;
    for (size_t i = 0; i < count; ++i) {
        if (format == Survey::TextFormat::Jsonl) {
            out += i == 0 ? '{' : ',';
            Survey::AppendJsonString(out, names[i]);
            out += ':';
            Survey::AppendJsonString(out, values[i]);
            continue;
        }
        if (i > 0) line += format == Survey::TextFormat::Csv ? L',' : L'\t';
        if (format == Survey::TextFormat::Csv) Survey::AppendField(line, values[i], L',');
        else Survey::AppendEscapedTsvField(line, values[i]);
    }
    if (format == Survey::TextFormat::Jsonl) out += '}';
    else Survey::AppendUtf8(out, line);
    out += '\n';
}

// --compare: the differences between two saved surveys.
int Compare(const Arguments& args, Output& out) {
    Survey::SavedSurveyFile files[2];
    for (int i = 0; i < 2; ++i)
        if (const DWORD error = files[i].Open(args.compare[i])) {
            std::wstring text = L"Unable to open " + args.compare[i] + L'.';
            Survey::AppendSystemError(text, error);
            PrintError(text);
            return kFailed;
        }
    Survey::SavedSurveyReader older(files[0].bytes()), newer(files[1].bytes());
    Survey::SurveyComparer comparer;
    static const wchar_t* const kNames[] = {L"Kind", L"Path", L"Field", L"Old", L"New"};
    std::string buffer;
    if (args.format != Survey::TextFormat::Jsonl) {
        const std::wstring_view header[] = {kNames[0], kNames[1], kNames[2], kNames[3], kNames[4]};
        AppendLine(buffer, args.format, kNames, header, 5);
    }
    bool written = true;
    unsigned long long differences = 0;
    const bool read = comparer.ReadOld(older) && comparer.CompareNew(newer, [&](const Survey::Difference& d) {
        ++differences;
        const std::wstring_view values[] = {Survey::KindName(d.kind), d.path, d.field, d.oldValue, d.newValue};
        AppendLine(buffer, args.format, kNames, values, 5);
        if (buffer.size() >= 64 * 1024) {
            written = written && out.Write(buffer.data(), buffer.size());
            buffer.clear();
        }
    });
    written = written && out.Write(buffer.data(), buffer.size());
    if (!read) {
        const bool oldBad = !older.error().empty();
        PrintError(args.compare[oldBad ? 0 : 1] + L": " + (oldBad ? older : newer).error());
        return kFailed;
    }
    if (!written) {
        PrintError(out.Failure(L"Unable to write to"));
        return kFailed;
    }
    return differences ? kDifferent : kComplete;
}

int Run(const std::vector<std::wstring>& argv) {
    Arguments args;
    const Parsed parsed = Parse(argv, &args);
    switch (parsed) {
    case Parsed::Help: Print(STD_OUTPUT_HANDLE, kUsage); return kComplete;
    case Parsed::Version: Print(STD_OUTPUT_HANDLE, L"ostrevin-survey " OSTREVIN_VERSION_TEXT); return kComplete;
    case Parsed::Bad: PrintError(kUsage); return kFailed;
    case Parsed::Survey:
    case Parsed::Compare: break;
    }
    Output out = args.output.empty() ? Output() : Output(args.output);
    if (out.failed()) {
        PrintError(out.Failure(L"Unable to create"));
        return kFailed;
    }
    if (parsed == Parsed::Compare) return Compare(args, out);

    KernelIf::CKernelIf kernelIf;
    Survey::EnableBackupPrivilege();
    Survey::TextRowSink sink(
        args.format, [&out](const char* bytes, size_t count) { return out.Write(bytes, count); }, args.fields);
    Survey::TotalingSink totaling(sink);
    Survey::CDirectorySurvey* reporter = nullptr;
    Survey::CDirectorySurvey survey(&kernelIf, args.totals ? static_cast<Survey::RowSink&>(totaling) : sink,
                                    [&reporter](const std::wstring& text) {
        // The directory being opened or read when the error was met.
        const std::wstring_view directory = reporter ? reporter->CurrentDirectory() : std::wstring_view();
        PrintError(directory.empty() ? text : std::wstring(directory) + L": " + text);
    });
    reporter = &survey;
    survey.SetInfoClass(args.infoClass);
    Survey::CSurveyEngine engine(&kernelIf,
                                 args.threads ? args.threads : Survey::DefaultSurveyThreads(&kernelIf, args.path));
    survey.SetEngine(&engine);
    // A failed write ends the survey (nothing more could be told), and so
    // does Ctrl+C; the rows begun are finished, so the last line is whole.
    survey.SetPace([&sink] { return !sink.failed() && !g_stopRequested; });
    sink.WriteHeader();
    survey.QueryDirectory(args.path, survey.InsertTreeItem(args.path.c_str(), Survey::kNoRow));
    if (args.totals) totaling.End();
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

}  // namespace

int wmain(int, wchar_t**) {
    // The handler first: from here on Ctrl+C stops through the program's
    // own way out, which gives the console its code page back.
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    const Utf8Console console;
    try {
        return Run(SplitCommandLine(::GetCommandLineW()));
    } catch (const std::bad_alloc&) {
        PrintError(L"Not enough memory.");
        return kFailed;
    }
}
