// The console survey, ostrevin-survey.exe, run as a process on a real tree:
// its lines against a listing the test makes itself, its exit codes and
// error texts, and its rows against the result view's for the same tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DialogTestSupport.h"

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

ConsoleRun RunConsole(const std::wstring& arguments) {
    const std::wstring exe = std::wstring(L"Z:") + OSTREVIN_SURVEY_EXE_PATH;
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    ConsoleRun run;
    HANDLE out = TempOutput(L"ostrevin-console-out");
    HANDLE err = TempOutput(L"ostrevin-console-err");
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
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
        if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi))
            break;
        startError = ::GetLastError();
        std::fprintf(stderr, "CreateProcessW failed, error %lu\n", static_cast<unsigned long>(startError));
        ::Sleep(500);
    }
    EXPECT_NE(pi.hProcess, nullptr) << "CreateProcessW error " << startError;
    if (pi.hProcess) {
        EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        ::GetExitCodeProcess(pi.hProcess, &run.exitCode);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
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

std::vector<ViewRow> CsvRows(const std::string& utf8) {
    std::vector<std::vector<std::wstring>> records = ParseCsv(Wide(utf8));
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
    ::CloseHandle(lock);

    EXPECT_EQ(run.exitCode, 1u) << "a directory could not be read";
    EXPECT_EQ(run.err, "Unable to open named directory. Error=32(20)\n");

    const std::wstring& m = tree.root();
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
    std::string jsonRoot;  // backslashes doubled, as JSON and TSV write them
    for (char c : root) jsonRoot += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string usage = "usage: ostrevin-survey PATH [--format csv|tsv|jsonl] [--output FILE]\n";
    const struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string out, err;
    } cases[] = {
        {L"--format jsonl \"" + r + L"\\missing\"", 2,
         "{\"Path\":\"" + jsonRoot + "\\\\missing\",\"Depth\":0,\"FileName\":\"" + jsonRoot +
             "\\\\missing\",\"ShortName\":\"\",\"Complete Size\":\"\",\"On Disk Size\":\"\",\"Attributes\":\"\","
             "\"Extended Attributes\":\"\"}\n",
         "Unable to open named directory. Error=2(2)\n"},
        {L"\"" + r + L"\\f.txt\" --format tsv", 2,
         "Path\tDepth\tFileName\tShortName\tComplete Size\tOn Disk Size\tAttributes\tExtended Attributes\n" +
             jsonRoot + "\\\\f.txt\t0\t" + jsonRoot + "\\\\f.txt\t\t\t\t\t\n",
         "Error getting directory info. Error=-1073741811(c000000d)\n"},
        {L"", 2, "", usage},
        {L"a b", 2, "", usage},
        {L"a --format xml", 2, "", usage},
        {L"a --output", 2, "", usage},
        {L"--verbose a", 2, "", usage},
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

// The same tree surveyed by "Run Query" in the real dialog and by the
// console program: the same rows, in the same order, with the same texts.
TEST(ConsoleSurvey, PrintsTheRowsOfTheResultView) {
    ConsoleTree tree;
    const std::wstring top = std::wstring(L"Z:") + OSTREVIN_CONSOLE_TREE;
    const ConsoleRun run = RunConsole(L"\"" + top + L"\"");
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<ViewRow> viewRows;
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        RunQuery(hwnd, top);
        viewRows = ViewRows(dlg.m_TreeList.m_hWnd);
    });
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_GT(viewRows.size(), static_cast<size_t>(ConsoleTree::kMany));
    const std::vector<ViewRow> consoleRows = CsvRows(run.out);
    ASSERT_EQ(consoleRows.size(), viewRows.size());
    for (size_t i = 0; i < viewRows.size(); ++i) EXPECT_EQ(consoleRows[i], viewRows[i]) << "row " << i;
}
