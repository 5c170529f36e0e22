// The console survey, ostrevin-survey.exe, run as a process on a real tree:
// its lines against a listing the test makes itself, its exit codes and
// error texts, and its rows against the result view's for the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChangingTree.h"
#include "OstrevinVersion.h"
#include "DialogTestSupport.h"
#include "Formatting.h"
#include "TextRowSink.h"
#include "resource.h"

using namespace apptest;
using testsupport::DialogCatcher;

namespace {

struct ConsoleRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // UTF-8 as written
    std::string err;
};

std::string ReadAll(HANDLE file) {
    std::string data;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    return data;
}

// A file of its own for each run: a file deleted on close may linger a
// while under its name.
HANDLE TempOutput(const wchar_t* name) {
    static int runs = 0;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW((TempFolder(name) + L"-" + std::to_wstring(++runs)).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

const std::wstring kConsoleExe = std::wstring(L"Z:") + OSTREVIN_SURVEY_EXE_PATH;

// Starts the console program with the given standard output and error
// (inheritable handles); pi.hProcess is null when it could not start.
PROCESS_INFORMATION StartConsole(const std::wstring& arguments, HANDLE out, HANDLE err,
                                 DWORD flags = CREATE_NO_WINDOW) {
    std::wstring commandLine = L"\"" + kConsoleExe + L"\" " + arguments;
    STARTUPINFOW si{sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // Starting a process under Wine has failed once in a loaded run before
    // the program ran at all; a second attempt tells that apart from a
    // program that cannot start.
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::CreateProcessW(kConsoleExe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             nullptr, &si, &pi))
            break;
        startError = ::GetLastError();
        std::fprintf(stderr, "CreateProcessW failed, error %lu\n", static_cast<unsigned long>(startError));
        ::Sleep(500);
    }
    EXPECT_NE(pi.hProcess, nullptr) << "CreateProcessW error " << startError;
    return pi;
}

// Waits for the program to end, at most waitMs (a hung one is ended and
// fails the test); its exit code.
DWORD Finish(PROCESS_INFORMATION& pi, DWORD waitMs = 60000) {
    DWORD exitCode = 0xFFFFFFFF;
    if (!pi.hProcess) return exitCode;
    const bool ended = ::WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the program was still running after " << waitMs << " ms";
    if (!ended) {
        ::TerminateProcess(pi.hProcess, 0xDEAD);
        ::WaitForSingleObject(pi.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(pi.hProcess, &exitCode);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    pi = {};
    return exitCode;
}

ConsoleRun RunConsole(const std::wstring& arguments) {
    ConsoleRun run;
    HANDLE out = TempOutput(L"ostrevin-console-out");
    HANDLE err = TempOutput(L"ostrevin-console-err");
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    PROCESS_INFORMATION pi = StartConsole(arguments, out, err);
    run.exitCode = Finish(pi);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    ::CloseHandle(out);
    ::CloseHandle(err);
    return run;
}

std::wstring Wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                        text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

// The records of a CSV text: fields split at commas outside quotes, lines
// at line feeds outside quotes, doubled quotes inside quotes read as one.
std::vector<std::vector<std::wstring>> ParseCsv(const std::wstring& text) {
    std::vector<std::vector<std::wstring>> records;
    std::vector<std::wstring> fields{L""};
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (quoted) {
            if (c != L'"') fields.back() += c;
            else if (i + 1 < text.size() && text[i + 1] == L'"') fields.back() += text[++i];
            else quoted = false;
        } else if (c == L'"') {
            quoted = true;
        } else if (c == L',') {
            fields.emplace_back();
        } else if (c == L'\n') {
            records.push_back(fields);
            fields = {L""};
        } else {
            fields.back() += c;
        }
    }
    EXPECT_TRUE(fields.size() == 1 && fields[0].empty()) << "the text ends with a line feed";
    return records;
}

// The records of a TSV text: one line each, fields split at tabs, and
// \t, \r, \n and \\ read back as tab, CR, LF and backslash.
std::vector<std::vector<std::wstring>> ParseTsv(const std::wstring& text) {
    std::vector<std::vector<std::wstring>> records;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find(L'\n', start);
        EXPECT_NE(end, std::wstring::npos) << "the text ends with a line feed";
        if (end == std::wstring::npos) end = text.size();
        std::vector<std::wstring> fields{L""};
        for (size_t i = start; i < end; ++i) {
            const wchar_t c = text[i];
            EXPECT_NE(c, L'\r') << "no CR inside a record";
            if (c == L'\t') {
                fields.emplace_back();
            } else if (c != L'\\') {
                fields.back() += c;
            } else if (++i < end) {
                const wchar_t e = text[i];
                EXPECT_TRUE(e == L't' || e == L'r' || e == L'n' || e == L'\\') << "escape \\" << static_cast<char>(e);
                fields.back() += e == L't' ? L'\t' : e == L'r' ? L'\r' : e == L'n' ? L'\n' : e;
            }
        }
        records.push_back(fields);
    }
    return records;
}

// The rows of the console's records, after checking their header line.
std::vector<ViewRow> RowsOf(const std::vector<std::vector<std::wstring>>& records) {
    std::vector<ViewRow> rows;
    EXPECT_FALSE(records.empty());
    if (records.empty()) return rows;
    EXPECT_EQ(records[0], (std::vector<std::wstring>{L"Path", L"Depth", L"FileName", L"ShortName", L"Complete Size",
                                                     L"On Disk Size", L"Attributes", L"Extended Attributes"}));
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::wstring>& f = records[r];
        EXPECT_EQ(f.size(), 8u) << r;
        if (f.size() != 8) continue;
        ViewRow row;
        row.path = f[0];
        row.depth = std::wcstoul(f[1].c_str(), nullptr, 10);
        for (int c = 0; c < 6; ++c) row.cells[c] = f[c + 2];
        rows.push_back(row);
    }
    return rows;
}

std::vector<ViewRow> CsvRows(const std::string& utf8) { return RowsOf(ParseCsv(Wide(utf8))); }
std::vector<ViewRow> TsvRows(const std::string& utf8) { return RowsOf(ParseTsv(Wide(utf8))); }

// The short name the system gives the entry, empty when it has none of its
// own (its short form is its name).
std::wstring ShortNameOf(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    const std::wstring full(buffer, n);
    const std::wstring shortName = full.substr(full.find_last_of(L'\\') + 1);
    return shortName == path.substr(path.find_last_of(L'\\') + 1) ? L"" : shortName;
}

// The tree of the console tests, in a folder of the build holding "loop"
// with "loop\up", a host link back to "loop" made by the build.
struct ConsoleTree : TempTree {
    static constexpr int kMany = 150;
    ConsoleTree() : TempTree(std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE + L"\\made") {
        File(L"\\plain.bin", 1536);
        File(L"\\comma, and more.txt", 0);
        File(L"\\\u00fcn\u00efcode \u2713.txt", 10);
        File(L"\\.hidden", 5);
        File(L"\\read only.txt", 3, FILE_ATTRIBUTE_READONLY);
        File(L"\\A rather long file name.text", 1048576);
        Dir(L"\\nested");
        Dir(L"\\nested\\inner");
        File(L"\\nested\\inner\\deep.txt", 2048);
        Dir(L"\\locked");
        File(L"\\locked\\hidden behind.txt", 1);
        Dir(L"\\many");
        for (int i = 0; i < kMany; ++i) File(L"\\many\\entry number " + std::to_wstring(1000 + i) + L" with a long name.dat", 0);
    }
};

constexpr wchar_t kFile[] = L"FA=32(0x20): \n Archive";
constexpr wchar_t kDir[] = L"FA=16(0x10): \n Directory";
constexpr wchar_t kNoEa[] = L"EaInformationLength=0(0)";

}  // namespace

// The listing below is made by the test from what it created (names,
// sizes, attributes) and from the system's own short names
// (GetShortPathNameW), not from the program's code.
TEST(ConsoleSurvey, PrintsEveryRowOfARealTreeAsTheTestListedIt) {
    ConsoleTree tree;
    const std::wstring top = std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE;
    // Held without sharing, "locked" cannot be opened by the survey.
    HANDLE lock = ::CreateFileW((tree.root() + L"\\locked").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const ConsoleRun run = RunConsole(L"\"" + top + L"\"");
    // Any number of threads prints the same lines and errors.
    for (const wchar_t* threads : {L"1", L"3", L"8"}) {
        const ConsoleRun parallel = RunConsole(L"\"" + top + L"\" --threads " + threads);
        EXPECT_EQ(parallel.exitCode, run.exitCode) << threads;
        EXPECT_EQ(parallel.out, run.out) << threads;
        EXPECT_EQ(parallel.err, run.err) << threads;
    }
    ::CloseHandle(lock);

    const std::wstring& m = tree.root();
    EXPECT_EQ(run.exitCode, 1u) << "a directory could not be read";
    // The line names the directory that could not be opened.
    EXPECT_EQ(Wide(run.err), m + L"\\locked: Unable to open named directory. Error=32(20)\n");

    const std::wstring link = top + L"\\loop\\up";
    ASSERT_NE(::GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
    struct Expected { std::wstring path; size_t depth; std::wstring size, attributes, extended; };
    std::vector<Expected> listing = {
        {top, 0, L"", L"", L""},
        {top + L"\\loop", 1, L" - ", kDir, kNoEa},
        {link, 2, L" - ", L"FA=1040(0x410): \n Directory,\n Reparse Point", L"ReparseTag=0(0)"},
        {m, 1, L" - ", kDir, kNoEa},
        {m + L"\\plain.bin", 2, L"1.50 KB", kFile, kNoEa},
        {m + L"\\comma, and more.txt", 2, L"0 bytes", kFile, kNoEa},
        {m + L"\\\u00fcn\u00efcode \u2713.txt", 2, L"10 bytes", kFile, kNoEa},
        {m + L"\\.hidden", 2, L"5 bytes", L"FA=34(0x22): \n Hidden,\n Archive", kNoEa},
        {m + L"\\read only.txt", 2, L"3 bytes", L"FA=33(0x21): \n Read Only,\n Archive", kNoEa},
        {m + L"\\A rather long file name.text", 2, L"1.00 MB", kFile, kNoEa},
        {m + L"\\nested", 2, L" - ", kDir, kNoEa},
        {m + L"\\nested\\inner", 3, L" - ", kDir, kNoEa},
        {m + L"\\nested\\inner\\deep.txt", 4, L"2.00 KB", kFile, kNoEa},
        {m + L"\\locked", 2, L" - ", kDir, kNoEa},
        {m + L"\\many", 2, L" - ", kDir, kNoEa},
    };
    for (int i = 0; i < ConsoleTree::kMany; ++i) {
        const std::wstring path = m + L"\\many\\entry number " + std::to_wstring(1000 + i) + L" with a long name.dat";
        listing.push_back({path, 3, L"0 bytes", kFile, kNoEa});
    }

    const std::vector<ViewRow> rows = CsvRows(run.out);
    std::map<std::wstring, size_t> line;  // path -> line
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(line.emplace(rows[i].path, i).second) << "once only";
    EXPECT_EQ(rows.size(), listing.size());
    for (const Expected& e : listing) {
        SCOPED_TRACE(testing::PrintToString(e.path));
        auto found = line.find(e.path);
        ASSERT_NE(found, line.end());
        const ViewRow& row = rows[found->second];
        const std::wstring name = e.depth == 0 ? e.path : e.path.substr(e.path.find_last_of(L'\\') + 1);
        const std::wstring shortName = e.depth == 0 ? L"" : ShortNameOf(e.path);
        const ViewRow expected{e.path, e.depth, {name, shortName, e.size, e.size, e.attributes, e.extended}};
        EXPECT_EQ(row, expected);
        if (e.depth > 0) {
            // Its directory's line comes first.
            auto parent = line.find(e.path.substr(0, e.path.find_last_of(L'\\')));
            ASSERT_NE(parent, line.end());
            EXPECT_LT(parent->second, found->second);
        }
    }
}

TEST(ConsoleSurvey, ArgumentsOutputFileAndExitCodes) {
    TempTree tree(TempFolder(L"ostrevin-console-small"));
    tree.File(L"\\f.txt", 1);
    const std::wstring& r = tree.root();
    std::string root(r.begin(), r.end());  // the temp folder's path is ASCII
    // Backslashes doubled, as JSON and TSV write them.
    std::string escapedRoot;
    for (char c : root) escapedRoot += c == '\\' ? std::string("\\\\") : std::string(1, c);

    // The usage goes to standard output when asked for, to standard error
    // after bad arguments; it tells the exit code of a stop by Ctrl+C.
    const ConsoleRun help = RunConsole(L"--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_EQ(help.err, "");
    const std::string& usage = help.out;
    EXPECT_EQ(usage.rfind("usage: ostrevin-survey PATH [--format csv|tsv|jsonl] [--output FILE] [--totals]\n", 0), 0u)
        << usage;
    EXPECT_NE(usage.find("--threads N reads up to N directories at once (1 to 8;"), std::string::npos) << usage;
    EXPECT_NE(usage.find("3 stopped by Ctrl+C"), std::string::npos) << usage;

    const struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string out, err;
    } cases[] = {
        {L"--format jsonl \"" + r + L"\\missing\"", 2,
         "{\"Path\":\"" + escapedRoot + "\\\\missing\",\"Depth\":0,\"FileName\":\"" + escapedRoot +
             "\\\\missing\",\"ShortName\":\"\",\"Complete Size\":\"\",\"On Disk Size\":\"\",\"Attributes\":\"\","
             "\"Extended Attributes\":\"\"}\n",
         root + "\\missing: Unable to open named directory. Error=2(2)\n"},
        // With totals: lower bounds, as nothing could be read.
        {L"--totals --format jsonl \"" + r + L"\\missing\"", 2,
         "{\"Path\":\"" + escapedRoot + "\\\\missing\",\"Depth\":0,\"FileName\":\"" + escapedRoot +
             "\\\\missing\",\"ShortName\":\"\",\"Complete Size\":\"\",\"On Disk Size\":\"\",\"Attributes\":\"\","
             "\"Extended Attributes\":\"\",\"Total Size\":\"\xe2\x89\xa5 0 bytes\",\"Total On Disk\":\"\xe2\x89\xa5 0 bytes\","
             "\"Files\":\"\xe2\x89\xa5 0\",\"Folders\":\"\xe2\x89\xa5 0\"}\n",
         root + "\\missing: Unable to open named directory. Error=2(2)\n"},
        // A path that names a file: the error line names it too.
        {L"\"" + r + L"\\f.txt\" --format tsv", 2,
         "Path\tDepth\tFileName\tShortName\tComplete Size\tOn Disk Size\tAttributes\tExtended Attributes\n" +
             escapedRoot + "\\\\f.txt\t0\t" + escapedRoot + "\\\\f.txt\t\t\t\t\t\n",
         root + "\\f.txt: Error getting directory info. Error=-1073741811(c000000d)\n"},
        {L"-h", 0, usage, ""},
        {L"/?", 0, usage, ""},
        {L"a --help", 0, usage, ""},
        {L"", 2, "", usage},
        {L"a b", 2, "", usage},
        {L"a --format xml", 2, "", usage},
        {L"a --output", 2, "", usage},
        {L"--verbose a", 2, "", usage},
        // An option given twice, or an option where its value should be.
        {L"a --format tsv --format csv", 2, "", usage},
        {L"--output x --output y a", 2, "", usage},
        {L"--output --format a", 2, "", usage},
        {L"a --format --output", 2, "", usage},
        {L"a --output --help", 2, "", usage},
        {L"a --totals --totals", 2, "", usage},
        {L"a --fields Bogus", 2, "", usage},
        {L"a --fields Path,Path", 2, "", usage},
        {L"a --fields Path,", 2, "", usage},
        {L"a --fields all --fields all", 2, "", usage},
        {L"a --fields", 2, "", usage},
        {L"--compare a", 2, "", usage},
        {L"--compare a b c", 2, "", usage},
        {L"--compare a b --fields all", 2, "", usage},
        {L"--compare a --format b", 2, "", usage},
        // A thread count from 1 to 8, once.
        {L"a --threads 0", 2, "", usage},
        {L"a --threads 9", 2, "", usage},
        {L"a --threads x", 2, "", usage},
        {L"a --threads", 2, "", usage},
        {L"a --threads 2 --threads 2", 2, "", usage},
        // An information class by its short name, once.
        {L"a --class FileIdBothDirectoryInformation", 2, "", usage},
        {L"a --class IDBOTH", 2, "", usage},
        {L"a --class", 2, "", usage},
        {L"a --class both --class both", 2, "", usage},
        {L"--compare a b --class idboth", 2, "", usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ConsoleRun run = RunConsole(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }

    // --output writes what standard output would have shown.
    const ConsoleRun printed = RunConsole(L"\"" + r + L"\"");
    EXPECT_EQ(printed.exitCode, 0u);
    EXPECT_EQ(CsvRows(printed.out).size(), 2u);
    const std::wstring file = TempFolder(L"ostrevin-console-output") + L".csv";
    const ConsoleRun written = RunConsole(L"\"" + r + L"\" --output \"" + file + L"\"");
    EXPECT_EQ(written.exitCode, 0u);
    EXPECT_EQ(written.out, "");
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(h), printed.out);
    ::CloseHandle(h);
    ::DeleteFileW(file.c_str());
}

namespace {

// A version resource of a program file: the fixed file version as
// "a.b.c.d" and one string of its US English block.
struct VersionResource {
    std::wstring fixed;
    std::wstring product, file, copyright;
};

VersionResource ReadVersionResource(const std::wstring& path) {
    VersionResource version;
    std::vector<char> data(::GetFileVersionInfoSizeW(path.c_str(), nullptr));
    if (data.empty() || !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
        return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        version.fixed = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                        std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                        std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                        std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    }
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        return ::VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && value
                   ? std::wstring(value)
                   : std::wstring();
    };
    version.product = text(L"ProductVersion");
    version.file = text(L"FileVersion");
    version.copyright = text(L"LegalCopyright");
    return version;
}

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

// One version everywhere: the console's --version, the version resources
// of both programs (their texts and their fixed numbers) and the About box.
TEST(ConsoleSurvey, VersionIsTheSameInTheConsoleTheResourcesAndTheAboutBox) {
    const std::wstring version = Wide(OSTREVIN_VERSION_TEXT);
    ASSERT_EQ(std::count(version.begin(), version.end(), L'.'), 2) << "major.minor.patch";

    const ConsoleRun run = RunConsole(L"--version");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, "ostrevin-survey " OSTREVIN_VERSION_TEXT "\n");
    EXPECT_EQ(run.err, "");

    for (const std::wstring& program : {kConsoleExe, std::wstring(L"Z:") + OSTREVIN_EXE_PATH}) {
        SCOPED_TRACE(testing::PrintToString(program));
        const VersionResource resource = ReadVersionResource(program);
        EXPECT_EQ(resource.product, version);
        EXPECT_EQ(resource.file, version);
        EXPECT_EQ(resource.fixed, version + L".0");
        EXPECT_EQ(resource.copyright, Wide(OSTREVIN_COPYRIGHT));
    }

    HWND about = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), nullptr,
                                      PassiveDialogProc, 0);
    ASSERT_NE(about, nullptr);
    std::vector<std::wstring> texts;
    for (HWND child = ::GetWindow(about, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        texts.push_back(testsupport::WindowText(child));
    ::DestroyWindow(about);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Ostrevin, Version " + version), texts.end());
}

// "C:\dir\" on a command line reads as C:\dir" by the usual rules (the
// backslash escapes the closing quote, which also swallows the arguments
// after it); the program reads it as the folder C:\dir\.
TEST(ConsoleSurvey, AQuotedPathEndingInABackslashIsTheFolder) {
    TempTree tree(TempFolder(L"ostrevin-console-slash"));
    tree.File(L"\\f.txt", 1);
    const std::wstring folder = tree.root() + L"\\";
    struct Case { std::wstring arguments; bool tsv; };
    const Case cases[] = {
        {L"\"" + folder + L"\"", false},
        {L"\"" + folder + L"\" --format tsv", true},
        {L"--format tsv \"" + folder + L"\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ConsoleRun run = RunConsole(c.arguments);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        const std::vector<ViewRow> rows = c.tsv ? TsvRows(run.out) : CsvRows(run.out);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].path, folder);
        EXPECT_EQ(rows[1].cells[0], L"f.txt");
    }
}

// The console program declares itself able to use paths longer than
// MAX_PATH, as the dialog does, in the manifest resource the system reads
// when it starts the program. (Wine opens long paths for any program, so
// only the declaration can be checked here; a survey below such a path
// shows that nothing else in the program stands in the way.)
TEST(ConsoleSurvey, DeclaresLongPathAwarenessAndSurveysALongPath) {
    HMODULE exe = ::LoadLibraryExW(kConsoleExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << ::GetLastError();
    HRSRC found = ::FindResourceW(exe, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    std::string manifest;
    if (found) {
        const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(exe, found)));
        if (bytes) manifest.assign(bytes, ::SizeofResource(exe, found));
    }
    ::FreeLibrary(exe);
    EXPECT_FALSE(manifest.empty()) << "no manifest resource";
    const std::string declaration =
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>";
    EXPECT_NE(manifest.find(declaration), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"),
              std::string::npos) << manifest;

    // Folders of 60 characters, five deep: the file's path passes 300.
    TempTree tree(TempFolder(L"ostrevin-console-long"));
    std::wstring rel;
    for (int level = 0; level < 5; ++level) tree.Dir(rel += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + level)));
    const std::wstring deepFile = tree.File(rel + L"\\deep.txt", 7);
    ASSERT_GT(deepFile.size(), static_cast<size_t>(MAX_PATH));
    const ConsoleRun run = RunConsole(L"\"" + tree.root() + L"\"");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    const std::vector<ViewRow> rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.back().path, deepFile);
    EXPECT_EQ(rows.back().cells[2], L"7 bytes");
}

namespace {

// What "Run Query" shows for a path in the real dialog: its rows, its
// summary and how many message boxes it raised.
struct DialogSurvey {
    std::vector<ViewRow> rows;
    std::wstring summary;
    size_t boxes = 0;
};

DialogSurvey SurveyInDialog(const std::wstring& path) {
    DialogSurvey result;
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        RunQuery(hwnd, path);
        result.rows = ViewRows(dlg.m_TreeList.m_hWnd);
        result.summary = testsupport::WindowText(::GetDlgItem(hwnd, IDC_SURVEY_STATUS));
    });
    result.boxes = catcher.boxes().size();
    return result;
}

}  // namespace

// The same tree surveyed by "Run Query" in the real dialog and by the
// console program, as CSV and as TSV: the same rows, in the same order,
// with the same texts (a TSV record is one line even though the attribute
// texts hold line feeds).
TEST(ConsoleSurvey, PrintsTheRowsOfTheResultView) {
    ConsoleTree tree;
    const std::wstring top = std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE;
    const ConsoleRun run = RunConsole(L"\"" + top + L"\"");
    EXPECT_EQ(run.exitCode, 0u);
    const ConsoleRun tsv = RunConsole(L"\"" + top + L"\" --format tsv");
    EXPECT_EQ(tsv.exitCode, 0u);
    const DialogSurvey dialog = SurveyInDialog(top);
    const std::vector<ViewRow>& viewRows = dialog.rows;
    EXPECT_EQ(dialog.boxes, 0u);
    EXPECT_GT(viewRows.size(), static_cast<size_t>(ConsoleTree::kMany));
    const std::vector<ViewRow> consoleRows = CsvRows(run.out);
    ASSERT_EQ(consoleRows.size(), viewRows.size());
    for (size_t i = 0; i < viewRows.size(); ++i) EXPECT_EQ(consoleRows[i], viewRows[i]) << "row " << i;
    EXPECT_EQ(TsvRows(tsv.out), viewRows);
}

// With --totals every line carries the totals the test sums from its own
// listing (a file its own size), marked as lower bounds above the link that
// is not followed, and a folder's line follows the lines of its entries.
TEST(ConsoleSurvey, TotalsFollowTheirEntriesAndAreTheSumsOfTheTree) {
    ConsoleTree tree;
    const std::wstring top = std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE;
    const ConsoleRun run = RunConsole(L"\"" + top + L"\" --totals");
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::vector<std::wstring>> records = ParseCsv(Wide(run.out));
    ASSERT_GT(records.size(), static_cast<size_t>(ConsoleTree::kMany));
    EXPECT_EQ(records[0], (std::vector<std::wstring>{L"Path", L"Depth", L"FileName", L"ShortName", L"Complete Size",
                                                     L"On Disk Size", L"Attributes", L"Extended Attributes",
                                                     L"Total Size", L"Total On Disk", L"Files", L"Folders"}));
    std::map<std::wstring, size_t> line;
    for (size_t i = 1; i < records.size(); ++i) {
        const std::vector<std::wstring>& r = records[i];
        ASSERT_EQ(r.size(), 12u) << i;
        SCOPED_TRACE(testing::PrintToString(r[0]));
        EXPECT_TRUE(line.emplace(r[0], i).second) << "once only";
        const DWORD attributes = ::GetFileAttributesW(r[0].c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            EXPECT_EQ(r[8], r[4]);
            EXPECT_EQ(r[9], r[5]);
            EXPECT_EQ(r[10] + r[11], L"");
            continue;
        }
        FolderSum sum = SumOf(r[0]);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) sum = FolderSum{0, 0, 0, true};
        const std::wstring mark = sum.cut ? L"\u2265 " : L"";
        EXPECT_EQ(r[8], mark + Survey::FormatSizeText(sum.bytes));
        EXPECT_EQ(r[9], r[8]);
        EXPECT_EQ(r[10], mark + std::to_wstring(sum.files));
        EXPECT_EQ(r[11], mark + std::to_wstring(sum.folders));
    }
    EXPECT_EQ(records.back()[0], top) << "the surveyed folder's line comes last";
    for (const auto& [path, at] : line) {
        if (path == top) continue;
        const auto parent = line.find(path.substr(0, path.find_last_of(L'\\')));
        ASSERT_NE(parent, line.end()) << testing::PrintToString(path);
        EXPECT_GT(parent->second, at) << testing::PrintToString(path);
    }
    EXPECT_EQ(line.size(), CsvRows(RunConsole(L"\"" + top + L"\"").out).size()) << "the same rows as without totals";
}

// The value of key in one JSON line's "raw" object, as written: a number,
// a quoted string or null ("" when the key is missing).
std::string RawValue(const std::string& line, const std::string& key) {
    const size_t raw = line.find("\"raw\":{");
    if (raw == std::string::npos) return "";
    const size_t at = line.find("\"" + key + "\":", raw);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 3;
    const size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

// A file whose size, attributes and times the test sets itself: JSON lines
// with every field carry them exactly in "raw" (times as ISO 8601 UTC to the
// 100 ns), the times the system keeps on its own match what the file's own
// information says, and the surveyed folder's row has no record (null).
// CSV takes the fields named, in their order, under those names.
TEST(ConsoleSurvey, EveryFieldOfTheRecordIsWrittenExactly) {
    TempTree tree(TempFolder(L"ostrevin-console-raw"));
    const std::wstring file = tree.File(L"\\exact.bin", 2365);
    tree.Dir(L"\\folder");
    {
        HANDLE h = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const long long access = 133958015990000001;   // 2025-06-30T23:59:59.0000001Z
        const long long write = 134419144411234567;    // 2026-12-16T17:07:21.1234567Z
        const FILETIME accessTime{static_cast<DWORD>(access), static_cast<DWORD>(access >> 32)};
        const FILETIME writeTime{static_cast<DWORD>(write), static_cast<DWORD>(write >> 32)};
        ASSERT_TRUE(::SetFileTime(h, nullptr, &accessTime, &writeTime));
        ::CloseHandle(h);
    }
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), attributes));
    // The times the test did not set, as the file's own information has them.
    FILE_BASIC_INFO basic{};
    {
        HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic));
        ::CloseHandle(h);
    }
    const auto utc = [](long long t) {
        SYSTEMTIME st;
        const FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        ::FileTimeToSystemTime(&ft, &st);
        char text[40];
        std::snprintf(text, sizeof text, "\"%04u-%02u-%02uT%02u:%02u:%02u.%07lldZ\"", st.wYear, st.wMonth, st.wDay,
                      st.wHour, st.wMinute, st.wSecond, t % 10000000);
        return std::string(text);
    };

    const ConsoleRun run = RunConsole(L"\"" + tree.root() + L"\" --format jsonl --fields all");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const auto lineOf = [&](const char* name) {
        for (const std::string& line : lines)
            if (line.find(std::string("\"FileName\":\"") + name + "\"") != std::string::npos) return line;
        return std::string();
    };
    const std::string exact = lineOf("exact.bin");
    EXPECT_EQ(exact.find("\"Complete Size\":\"2.30 KB\""), exact.find("\"Complete Size\"")) << exact;
    const struct {
        const char* key;
        std::string value;
    } fields[] = {
        {"EndOfFile", "2365"},
        {"FileAttributes", std::to_string(attributes)},
        {"EaSize", "0"},
        {"ReparseTag", "0"},
        {"LastAccessTime", "\"2025-06-30T23:59:59.0000001Z\""},
        {"LastWriteTime", "\"2026-12-16T17:07:21.1234567Z\""},
        {"CreationTime", utc(basic.CreationTime.QuadPart)},
        {"ChangeTime", utc(basic.ChangeTime.QuadPart)},
        {"FileId", "null"},   // this information class has none
    };
    for (const auto& f : fields) EXPECT_EQ(RawValue(exact, f.key), f.value) << f.key << " in " << exact;
    const std::string allocation = RawValue(exact, "AllocationSize");
    ASSERT_FALSE(allocation.empty());
    EXPECT_GE(std::stoll(allocation), 0);
    EXPECT_NE(RawValue(exact, "FileIndex"), "");
    EXPECT_NE(RawValue(lineOf("folder"), "FileAttributes").find(std::to_string(FILE_ATTRIBUTE_DIRECTORY)),
              std::string::npos)
        << lineOf("folder");
    EXPECT_EQ(lines[0].rfind("{\"Path\":", 0), 0u);
    EXPECT_EQ(RawValue(lines[0], "EndOfFile"), "null") << "the surveyed folder's own row has no record";

    const ConsoleRun csv = RunConsole(L"\"" + tree.root() + L"\" --fields \"Path,EndOfFile,LastWriteTime,FileName\"");
    ASSERT_EQ(csv.exitCode, 0u) << csv.err;
    const std::vector<std::vector<std::wstring>> records = ParseCsv(Wide(csv.out));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], (std::vector<std::wstring>{L"Path", L"EndOfFile", L"LastWriteTime", L"FileName"}));
    EXPECT_EQ(records[1], (std::vector<std::wstring>{tree.root(), L"", L"", tree.root()}));
    const auto exactRecord = std::find_if(records.begin(), records.end(),
                                          [](const std::vector<std::wstring>& r) { return r[3] == L"exact.bin"; });
    ASSERT_NE(exactRecord, records.end());
    EXPECT_EQ((*exactRecord)[1], L"2365");
    EXPECT_EQ((*exactRecord)[2], L"2026-12-16T17:07:21.1234567Z");
}

// The file id a file's own information gives, as the id field is written.
std::string FileIdOf(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(::GetFileInformationByHandle(h, &info)) << testing::PrintToString(path);
    ::CloseHandle(h);
    char text[24];
    std::snprintf(text, sizeof text, "\"0x%08lx%08lx\"", info.nFileIndexHigh, info.nFileIndexLow);
    return text;
}

// --class asks the query for the chosen class: the 64-bit file id class
// gives each entry the id its own information has, and every other field
// as the default class gives it; the 128-bit class, which Wine's file
// system does not offer, is reported by its name, and nothing else is
// asked instead (on a file system that offers it, its rows are the
// default's with their ids).
TEST(ConsoleSurvey, TheChosenInformationClassIsAskedAndARefusedOneIsNamed) {
    TempTree tree(TempFolder(L"ostrevin-console-class"));
    tree.File(L"\\one.txt", 10);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\two.bin", 2000);
    const std::wstring survey = L"\"" + tree.root() + L"\" --format jsonl --fields all";
    const ConsoleRun both = RunConsole(survey);
    ASSERT_EQ(both.exitCode, 0u) << both.err;

    // Each line with its file id taken out, and its access time, which the
    // survey itself moves on for a folder it reads; and the ids by path.
    const auto split = [](const std::string& out, std::map<std::string, std::string>* ids) {
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = out.substr(at, end - at);
            const std::string id = RawValue(line, "FileId");
            for (const std::string key : {"FileId", "LastAccessTime"}) {
                const size_t keyAt = line.find("\"" + key + "\":");
                if (keyAt != std::string::npos) line.erase(keyAt, key.size() + 3 + RawValue(line, key).size());
            }
            const size_t pathEnd = line.find("\",\"Depth\"");
            if (ids) (*ids)[line.substr(9, pathEnd - 9)] = id;
            lines.push_back(line);
        }
        return lines;
    };
    std::map<std::string, std::string> ids;
    const ConsoleRun idBoth = RunConsole(survey + L" --class idboth");
    ASSERT_EQ(idBoth.exitCode, 0u) << idBoth.err;
    EXPECT_EQ(split(idBoth.out, &ids), split(both.out, nullptr));
    ASSERT_EQ(ids.size(), 4u) << idBoth.out;
    std::set<std::string> distinct;
    for (const auto& [path, id] : ids) {
        distinct.insert(id);
        std::wstring file;
        if (path.find("one.txt") != std::string::npos) file = L"\\one.txt";
        else if (path.find("two.bin") != std::string::npos) file = L"\\sub\\two.bin";
        else if (path.find("sub\"") != std::string::npos) file = L"\\sub";
        if (!file.empty()) {
            EXPECT_EQ(id, FileIdOf(tree.root() + file)) << path;
        }
    }
    EXPECT_EQ(distinct.size(), 4u) << "three ids of their own and none for the surveyed folder's row";

    const ConsoleRun idExtd = RunConsole(survey + L" --class idextd");
    if (idExtd.exitCode == 0) {
        EXPECT_EQ(split(idExtd.out, nullptr), split(both.out, nullptr));
    } else {
        EXPECT_EQ(idExtd.exitCode, 2u);
        EXPECT_EQ(Wide(idExtd.err), tree.root() + L": The file system does not answer the directory query with "
                                                  L"FileIdExtdDirectoryInformation here; choose another information "
                                                  L"class. Error=-1073741821(c0000003)\n");
        EXPECT_EQ(split(idExtd.out, nullptr).size(), 1u) << "the surveyed folder's own row only";
    }
}

void SetWriteTime(const std::wstring& path, long long time) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &t)) << testing::PrintToString(path);
    ::CloseHandle(h);
}

// Two surveys of a real tree saved by the console, with the changes the
// test made between them: --compare reports each change with its exact old
// and new values, nothing for an entry left alone, and only times beside
// the change itself; the same survey twice has no difference (exit 0), and
// a file that cannot be read or has a bad line is an error (exit 2).
TEST(ConsoleSurvey, CompareFindsExactlyTheChangesMadeBetweenTwoSurveys) {
    TempTree tree(TempFolder(L"ostrevin-compare"));
    const std::wstring& r = tree.root();
    const long long earlier = 133958015990000001;   // 2025-06-30T23:59:59.0000001Z
    const long long later = 134419144411234567;     // 2026-12-16T17:07:21.1234567Z
    tree.Dir(L"\\sub");
    for (const wchar_t* name : {L"\\still.txt", L"\\gone.txt", L"\\old-name.txt", L"\\sub\\attr.txt",
                                L"\\sub\\touch.txt"})
        tree.File(name, 10);
    tree.File(L"\\grow.bin", 100);
    for (const wchar_t* name : {L"\\still.txt", L"\\sub\\touch.txt", L"\\grow.bin"})
        SetWriteTime(r + name, earlier);
    const std::wstring before = TempFolder(L"ostrevin-compare-old") + L".jsonl";
    const std::wstring after = TempFolder(L"ostrevin-compare-new") + L".jsonl";
    const auto save = [&](const std::wstring& file) {
        const ConsoleRun run = RunConsole(L"\"" + r + L"\" --format jsonl --fields all --output \"" + file + L"\"");
        EXPECT_EQ(run.exitCode, 0u) << run.err;
    };
    save(before);

    tree.File(L"\\sub\\new.txt", 7);
    ASSERT_TRUE(::DeleteFileW((r + L"\\gone.txt").c_str()));
    ASSERT_TRUE(::MoveFileW((r + L"\\old-name.txt").c_str(), (r + L"\\new-name.txt").c_str()));
    tree.File(L"\\new-name.txt", 10);   // so that the tree removes it
    ASSERT_TRUE(::SetFileAttributesW((r + L"\\sub\\attr.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    SetWriteTime(r + L"\\sub\\touch.txt", later);
    tree.File(L"\\grow.bin", 5000);
    SetWriteTime(r + L"\\grow.bin", later);
    save(after);

    const ConsoleRun run = RunConsole(L"--compare \"" + before + L"\" \"" + after + L"\"");
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    const std::vector<std::vector<std::wstring>> lines = ParseCsv(Wide(run.out));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (std::vector<std::wstring>{L"Kind", L"Path", L"Field", L"Old", L"New"}));
    // What must be there, and the fields that may change beside it.
    const std::vector<std::vector<std::wstring>> required = {
        {L"added", r + L"\\sub\\new.txt", L"", L"", L""},
        {L"removed", r + L"\\gone.txt", L"", L"", L""},
        {L"added", r + L"\\new-name.txt", L"", L"", L""},
        {L"removed", r + L"\\old-name.txt", L"", L"", L""},
        {L"changed", r + L"\\sub\\attr.txt", L"FileAttributes", L"32", L"34"},
        {L"changed", r + L"\\sub\\touch.txt", L"LastWriteTime", L"2025-06-30T23:59:59.0000001Z",
         L"2026-12-16T17:07:21.1234567Z"},
        {L"changed", r + L"\\grow.bin", L"EndOfFile", L"100", L"5000"},
        {L"changed", r + L"\\grow.bin", L"LastWriteTime", L"2025-06-30T23:59:59.0000001Z",
         L"2026-12-16T17:07:21.1234567Z"},
    };
    for (const auto& line : required)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << testing::PrintToString(line);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::wstring>& line = lines[i];
        ASSERT_EQ(line.size(), 5u);
        if (std::find(required.begin(), required.end(), line) != required.end()) continue;
        SCOPED_TRACE(testing::PrintToString(line));
        const DWORD attributes = ::GetFileAttributesW(line[1].c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // (Wine keeps no creation time of its own: it follows the others.)
        const bool time = line[2] == L"ChangeTime" || line[2] == L"LastAccessTime" ||
                          line[2] == L"LastWriteTime" || line[2] == L"CreationTime";
        EXPECT_EQ(line[0], L"changed");
        EXPECT_NE(line[1].find(L"still.txt"), 0u);
        // Beside the changes: times (a folder's too, as entries came and
        // went), and the space a grown file takes.
        EXPECT_TRUE(time || (line[1] == r + L"\\grow.bin" && line[2] == L"AllocationSize")) << "unexpected";
        EXPECT_TRUE(folder || line[1] != r + L"\\still.txt");
    }

    const ConsoleRun same = RunConsole(L"--compare \"" + before + L"\" \"" + before + L"\" --format jsonl");
    EXPECT_EQ(same.exitCode, 0u) << same.err;
    EXPECT_EQ(same.out, "");

    const ConsoleRun missing = RunConsole(L"--compare \"" + before + L"\" \"" + r + L"\\none.jsonl\"");
    EXPECT_EQ(missing.exitCode, 2u);
    EXPECT_EQ(missing.err.rfind("Unable to open ", 0), 0u) << missing.err;
    {
        HANDLE h = ::CreateFileW(after.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::SetFilePointer(h, 0, nullptr, FILE_END);
        DWORD written = 0;
        ::WriteFile(h, "{\"Path\":", 8, &written, nullptr);
        ::CloseHandle(h);
    }
    const ConsoleRun damaged = RunConsole(L"--compare \"" + before + L"\" \"" + after + L"\"");
    EXPECT_EQ(damaged.exitCode, 2u);
    EXPECT_NE(damaged.err.find(": line 9: the file ends inside a line (it was cut short)"), std::string::npos)
        << damaged.err;
    ::DeleteFileW(before.c_str());
    ::DeleteFileW(after.c_str());
}

// Trees that joined Win32 paths cannot walk: folders named as another
// system names them ("dir.", "sp ", "con", "nul", ...), and a chain of
// folders far deeper than a Win32 path. The console and "Run Query" list
// every entry, without an error, and agree row for row.
TEST(ConsoleSurvey, OddNamesAndDeepChainsAreListedInFull) {
    const struct {
        const wchar_t* tree;
        size_t rows;  // the root's row, the folders and their files
    } cases[] = {{OSTREVIN_ODD_TREE, 1 + 7 + 7}, {OSTREVIN_DEEP_TREE, 1 + OSTREVIN_DEEP_LEVELS + 1}};
    for (const auto& c : cases) {
        const std::wstring top = std::wstring(L"Z:") + c.tree;
        SCOPED_TRACE(testing::PrintToString(top));
        const ConsoleRun run = RunConsole(L"\"" + top + L"\"");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        const DialogSurvey dialog = SurveyInDialog(top);
        EXPECT_EQ(dialog.boxes, 0u);
        EXPECT_EQ(dialog.rows.size(), c.rows);
        EXPECT_EQ(CsvRows(run.out), dialog.rows);
    }
}

namespace {

// The three counts of the dialog's summary line ("Complete: 1,234 entries,
// 56 directories, 0 errors").
std::vector<unsigned long long> SummaryCounts(const std::wstring& status) {
    std::vector<unsigned long long> counts;
    unsigned long long n = 0;
    bool inNumber = false;
    for (const wchar_t c : status.substr(0, status.find(L'\n'))) {
        if (c >= L'0' && c <= L'9') {
            n = n * 10 + static_cast<unsigned>(c - L'0');
            inNumber = true;
        } else if (c != L',' && inNumber) {
            counts.push_back(n);
            n = 0;
            inNumber = false;
        }
    }
    return counts;
}

bool IsUnreadableFolderError(const std::string& line) {
    return line.find(": Unable to open named directory. Error=") != std::string::npos ||
           line.find(": Error getting directory info. Error=") != std::string::npos;
}

}  // namespace

// A tree that another thread of the test changes while the console and
// then the dialog survey it (entries created, deleted and renamed, folders
// replaced by files and files by folders): each run ends, every line of
// the console is a whole record and every error line names an unreadable
// folder, and the dialog's summary counts exactly the rows it shows.
TEST(ConsoleSurvey, ATreeThatChangesDuringTheSurveyIsListedConsistently) {
    const testsupport::SeedRange seeds = testsupport::SeedsFromEnvironment("OSTREVIN_CHANGE_SEEDS", 1, 3);
    for (uint32_t seed = seeds.first; seed <= seeds.last; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testsupport::ChangingTree changing(TempFolder(L"ostrevin-changing"), seed);
        changing.Start();
        const ConsoleRun run = RunConsole(L"\"" + changing.root() + L"\"");
        EXPECT_LE(run.exitCode, 1u);
        EXPECT_FALSE(CsvRows(run.out).empty());
        for (size_t start = 0; start < run.err.size();) {
            const size_t end = run.err.find('\n', start);
            const std::string line = run.err.substr(start, end - start);
            EXPECT_TRUE(IsUnreadableFolderError(line)) << line;
            start = end == std::string::npos ? run.err.size() : end + 1;
        }

        const DialogSurvey dialog = SurveyInDialog(changing.root());
        const std::vector<ViewRow>& viewRows = dialog.rows;
        const std::wstring& summary = dialog.summary;
        changing.Stop();
        size_t directories = 0;
        for (size_t i = 1; i < viewRows.size(); ++i)
            if (viewRows[i].cells[4].find(L"\n Directory") != std::wstring::npos) ++directories;
        EXPECT_EQ(summary.rfind(L"Complete: ", 0), 0u) << testing::PrintToString(summary);
        const std::vector<unsigned long long> counts = SummaryCounts(summary);
        ASSERT_GE(counts.size(), 3u) << testing::PrintToString(summary);
        EXPECT_EQ(counts[0], viewRows.size() - 1);  // the root's own row is not an entry
        EXPECT_EQ(counts[1], directories);
        EXPECT_EQ(counts[2], dialog.boxes);
    }
}

// ---------------------------------------------------------------------------
// Outputs that fail and surveys that are stopped, on a tree without end: a
// survey that did not stop would run for minutes, one that stops ends at
// once; the waits below are only there to catch a hang.

namespace {

const std::wstring kEndlessTree = std::wstring(L"Z:") + OSTREVIN_ENDLESS_TREE + L"\\0";
constexpr DWORD kHangWaitMs = 30000;

// The one line of standard error for a failed write: what failed, the
// system's reason, the error number.
void ExpectWriteFailure(const std::string& err, const std::string& what, const std::string& error) {
    EXPECT_EQ(err.rfind("Unable to write to " + what + ". ", 0), 0u) << err;
    EXPECT_TRUE(err.size() > error.size() && err.compare(err.size() - error.size(), error.size(), error) == 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_GT(err.size(), what.size() + error.size() + 22) << "the reason is given: " << err;
}

// Whether the file behind handle holds at least one flushed piece of lines
// within the hang wait (the survey is under way).
bool WaitForOutput(HANDLE file) {
    for (DWORD waited = 0; waited < kHangWaitMs; waited += 20) {
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) return true;
        ::Sleep(20);
    }
    return false;
}

}  // namespace

// Like `ostrevin-survey PATH | head -n 1`: the reader goes before the
// first write, or after reading the first line while the survey is
// writing; the survey stops at the failed write.
TEST(ConsoleSurvey, AClosedPipeStopsTheSurveyWithExitCode2) {
    for (const bool readOneLine : {false, true}) {
        SCOPED_TRACE(readOneLine ? "after one line" : "before any line");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        ASSERT_TRUE(::CreatePipe(&read, &write, &inherit, 0));
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        HANDLE err = TempOutput(L"ostrevin-console-err");
        PROCESS_INFORMATION pi = StartConsole(L"\"" + kEndlessTree + L"\"", write, err);
        ::CloseHandle(write);
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (readOneLine && ::ReadFile(read, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
        ::CloseHandle(read);
        EXPECT_EQ(Finish(pi, kHangWaitMs), 2u);
        if (readOneLine) {
            EXPECT_EQ(line, "Path,Depth,FileName,ShortName,Complete Size,On Disk Size,Attributes,Extended Attributes");
        }
        ExpectWriteFailure(ReadAll(err), "standard output", ")\n");
        ::CloseHandle(err);
    }
}

// Z:\dev\full is the host's always-full device: every write fails as on a
// full disk.
TEST(ConsoleSurvey, AFullDiskStopsTheSurveyWithExitCode2) {
    const ConsoleRun run = RunConsole(L"\"" + kEndlessTree + L"\" --output Z:\\dev\\full");
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.out, "");
    ExpectWriteFailure(run.err, "Z:\\dev\\full", " Error=112(70)\n");
}

// The output file is removed on the host while the survey writes it (the
// system lets the host do so; the writes would go on into nothing).
TEST(ConsoleSurvey, AnOutputFileDeletedMeanwhileStopsTheSurveyWithExitCode2) {
    const std::wstring folder = OSTREVIN_APP_TESTS_FOLDER;
    const std::wstring file = L"Z:" + folder + L"\\deleted-output.csv";
    std::wstring unixFile = folder + L"/deleted-output.csv";
    std::replace(unixFile.begin(), unixFile.end(), L'\\', L'/');
    HANDLE err = TempOutput(L"ostrevin-console-err");
    PROCESS_INFORMATION pi = StartConsole(L"\"" + kEndlessTree + L"\" --output \"" + file + L"\"", nullptr, err);
    HANDLE output = INVALID_HANDLE_VALUE;
    for (DWORD waited = 0; output == INVALID_HANDLE_VALUE && waited < kHangWaitMs; waited += 20) {
        output = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (output == INVALID_HANDLE_VALUE) ::Sleep(20);
    }
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WaitForOutput(output));
    ::CloseHandle(output);

    // The host's rm, which the system starts as it starts its own programs.
    std::wstring rm = L"rm \"" + unixFile + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION rmProcess{};
    ASSERT_TRUE(::CreateProcessW(L"Z:\\usr\\bin\\rm", rm.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                 &rmProcess));
    ::CloseHandle(rmProcess.hThread);
    ::CloseHandle(rmProcess.hProcess);

    EXPECT_EQ(Finish(pi, kHangWaitMs), 2u);
    EXPECT_EQ(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string expected = "Unable to write to " + std::string(file.begin(), file.end()) +
                           ". The file was deleted while it was written.\n";
    EXPECT_EQ(ReadAll(err), expected);
    ::CloseHandle(err);
}

namespace {

BOOL WINAPI IgnoreConsoleEvent(DWORD) { return TRUE; }

}  // namespace

// Ctrl+C, sent to the console of the program (Wine delivers Ctrl+C to a
// console's processes, but neither Ctrl+Break nor the closing of a console,
// which the program handles the same way): it stops with exit code 3, says
// so, and every line it printed is whole.
TEST(ConsoleSurvey, CtrlCStopsTheSurveyWithWholeLinesAndExitCode3) {
    HANDLE out = TempOutput(L"ostrevin-console-out");
    HANDLE err = TempOutput(L"ostrevin-console-err");
    PROCESS_INFORMATION pi = StartConsole(L"\"" + kEndlessTree + L"\"", out, err, CREATE_NEW_CONSOLE);
    ASSERT_TRUE(WaitForOutput(out));
    // This process joins the program's console to send the event, and must
    // not be ended by it.
    ::SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
    ::FreeConsole();
    EXPECT_TRUE(::AttachConsole(pi.dwProcessId)) << ::GetLastError();
    EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    ::FreeConsole();
    EXPECT_EQ(Finish(pi, kHangWaitMs), 3u);
    EXPECT_EQ(ReadAll(err), "Stopped: the listing is incomplete.\n");
    const std::string printed = ReadAll(out);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n');
    const std::vector<ViewRow> rows = CsvRows(printed);   // checks that every record has its eight fields
    EXPECT_GT(rows.size(), 100u);
    ::CloseHandle(out);
    ::CloseHandle(err);
}

// The program writes UTF-8 to its console and gives the console its code
// page back on the way out: after a survey, after bad arguments, and after
// a stop by Ctrl+C. It runs in a console the test makes (the one Wine gives
// a program started from the host has no code page), set to 850.
TEST(ConsoleSurvey, GivesTheConsoleItsCodePageBackOnEveryWayOut) {
    const HANDLE savedIn = ::GetStdHandle(STD_INPUT_HANDLE), savedOut = ::GetStdHandle(STD_OUTPUT_HANDLE),
                 savedErr = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    ::SetStdHandle(STD_INPUT_HANDLE, savedIn);
    ::SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    ::SetStdHandle(STD_ERROR_HANDLE, savedErr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(console, INVALID_HANDLE_VALUE);
    HANDLE out = TempOutput(L"ostrevin-console-out");
    EXPECT_TRUE(::SetConsoleOutputCP(850));
    ASSERT_EQ(::GetConsoleOutputCP(), 850u);

    // Standard output to the console where the lines are few; standard
    // error to it always.
    struct Case { const char* name; std::wstring arguments; HANDLE out; bool stop; DWORD exitCode; };
    const Case cases[] = {
        {"a folder that cannot be listed", L"\"" + TempFolder(L"ostrevin-console-missing") + L"\"", console, false, 2},
        {"bad arguments", L"a b", console, false, 2},
        {"stopped by Ctrl+C", L"\"" + kEndlessTree + L"\"", out, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PROCESS_INFORMATION pi = StartConsole(c.arguments, c.out, console, 0);
        if (c.stop) {
            // Once the program has set UTF-8 and written lines, its survey is under way.
            bool running = false;
            for (DWORD waited = 0; !running && waited < kHangWaitMs; waited += 20) {
                running = ::GetConsoleOutputCP() == CP_UTF8;
                if (!running) ::Sleep(20);
            }
            EXPECT_TRUE(running) << "the program writes UTF-8";
            EXPECT_TRUE(WaitForOutput(out));
            EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
        }
        EXPECT_EQ(Finish(pi, kHangWaitMs), c.exitCode);
        EXPECT_EQ(::GetConsoleOutputCP(), 850u);
        ::SetConsoleOutputCP(850);
    }
    ::CloseHandle(out);
    ::CloseHandle(console);
    ::FreeConsole();
}


namespace {

// The lines of a saved survey: the first (the description), then the rest.
std::pair<std::string, std::string> SplitFirstLine(const std::string& bytes) {
    const size_t end = bytes.find('\n');
    if (end == std::string::npos) return {bytes, {}};
    return {bytes.substr(0, end + 1), bytes.substr(end + 1)};
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The same lines, the first that differs named.
void ExpectSameLines(const std::string& actual, const std::string& expected) {
    const std::vector<std::string> a = LinesOf(actual), e = LinesOf(expected);
    EXPECT_EQ(a.size(), e.size());
    for (size_t i = 0; i < std::min(a.size(), e.size()); ++i) {
        EXPECT_EQ(a[i], e[i]) << "line " << i;
        if (a[i] != e[i]) return;
    }
}

std::string FileBytes(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes = ReadAll(h);
    ::CloseHandle(h);
    return bytes;
}

// Ctrl and a key pressed on the result view.
void PressCtrl(HWND view, UINT vk) {
    BYTE before[256];
    ::GetKeyboardState(before);
    BYTE held[256];
    std::memcpy(held, before, sizeof held);
    held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    ::SetKeyboardState(held);
    ::SendMessageW(view, WM_KEYDOWN, vk, 1);
    ::SetKeyboardState(before);
}

}  // namespace

// "Save survey…" (Ctrl+S) writes the describing line, then the lines the
// console writes with --format jsonl --fields all for the same tree, in
// the order of the listing while the view is sorted otherwise. Opened
// (Ctrl+O) and saved again from the menu, the file comes back unchanged; a
// file that cannot be written is told with the system's reason.
TEST(ConsoleSurvey, TheDialogSavesWhatTheConsoleWritesAndASavedSurveyRoundTrips) {
    ConsoleTree tree;
    {
        // A time with all of its 100 ns digits.
        HANDLE h = ::CreateFileW((tree.root() + L"\\plain.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        const FILETIME written = {0x12345677, 0x01D7A8B9};
        EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &written));
        ::CloseHandle(h);
    }
    const std::wstring top = std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE;
    // Listed for the first time since it changed, a folder gets a new time
    // of access: the second survey sees the times every later one sees.
    RunConsole(L"\"" + top + L"\"");
    const ConsoleRun run = RunConsole(L"\"" + top + L"\" --format jsonl --fields all");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ASSERT_NE(run.out.find("\"LastWriteTime\":\""), std::string::npos);
    const std::wstring first = TempFolder(L"ostrevin-save-1") + L".jsonl";
    const std::wstring second = TempFolder(L"ostrevin-save-2") + L".jsonl";

    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, top);
        NMHEADERW click{};
        click.hdr = {::FindWindowExW(view, nullptr, WC_HEADERW, nullptr), 1, static_cast<UINT>(HDN_ITEMCLICKW)};
        click.iItem = 2;   // by size, descending
        ::SendMessageW(view, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&click));
        ::SendMessageW(view, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&click));
        dlg.surveyFile = first;
        PressCtrl(view, 'S');
        const auto [description, lines] = SplitFirstLine(FileBytes(first));
        ExpectSameLines(lines, run.out);
        std::string root;
        Survey::AppendJsonString(root, top);
        EXPECT_EQ(description.rfind("{\"Survey\":{\"Program\":\"Ostrevin " OSTREVIN_VERSION_TEXT "\",\"Root\":" + root +
                                        ",\"Class\":\"FileBothDirectoryInformation\",\"Started\":\"20",
                                    0),
                  0u)
            << description;
        EXPECT_NE(description.find("Z\",\"Complete\":true,\"Entries\":" + std::to_string(ViewRows(view).size() - 1) +
                                   ",\"Directories\":"),
                  std::string::npos)
            << description;

        dlg.surveyFile = first;
        PressCtrl(view, 'O');
        EXPECT_EQ(testsupport::WindowText(hwnd), L"Ostrevin - " + first.substr(first.find_last_of(L'\\') + 1));
        dlg.surveyFile = second;
        // "Save survey…", the third entry from the end of the rows' menu.
        ::SendMessageW(view, TLM_CHOOSECELL, 0, reinterpret_cast<LPARAM>(NextItem(view, TVI_ROOT, TVGN_CHILD)));
        ::PostMessageW(nullptr, WM_KEYDOWN, VK_UP, 0);
        ::PostMessageW(nullptr, WM_KEYDOWN, VK_UP, 0);
        ::PostMessageW(nullptr, WM_KEYDOWN, VK_UP, 0);
        ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
        ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1));
        ExpectSameLines(FileBytes(second), FileBytes(first));

        dlg.surveyFile = top + L"\\no such folder\\saved.jsonl";
        PressCtrl(view, 'S');
    });
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes()[0].text.rfind(L"Unable to save the survey to " + top + L"\\no such folder\\saved.jsonl. ", 0),
              0u)
        << catcher.boxes()[0].text;
    EXPECT_NE(catcher.boxes()[0].text.find(L"Error=3(3)"), std::string::npos) << catcher.boxes()[0].text;
    ::DeleteFileW(first.c_str());
    ::DeleteFileW(second.c_str());
}
