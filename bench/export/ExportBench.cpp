// Export speed: a survey of N entries (default 1,000,000) into a TreeList
// set up as the program's result view, then the export of all its rows to
// a CSV file, timed in the same run (best of three rounds); the reading of
// the rows alone, with the private bytes it adds (reading a missing cell
// makes it: the rows of this survey have no short names); and the heap
// bytes in use around each export (the exporter streams: its own memory
// does not grow with the rows) and the private bytes.
//
//   export_bench [N]
//   export_bench --tree PATH
//
// The entries come from a directory query served in memory: a root holding
// directories of 999 files each, so that the walk, not the disk, is timed.
// With --tree the survey lists the directory at PATH on disk, as the
// program does.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchMemory.h"
#include "DirectoryRecord.h"
#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "ResultView.h"
#include "RowExport.h"
#include "RowReader.h"
#include "TreeList.h"
#include "TreeListSink.h"

namespace {

constexpr long kFilesPerFolder = 999;
constexpr int kRounds = 3;
long g_folders = 1001;

// Every open answers one listing: the root's folders or one folder's files.
struct Listing {
    long folder;    // -1 for the root
    long position;  // the next entry to hand out
};
std::vector<Listing> g_open;

class MemoryFiles : public Survey::FileServices {
public:
    HANDLE Open(const wchar_t* path, DWORD) override {
        const wchar_t* name = std::wcsrchr(path, L'\\');
        const bool isFolder = name && std::wcsncmp(name + 1, L"folder ", 7) == 0;
        g_open.push_back({isFolder ? std::wcstol(name + 8, nullptr, 10) : -1, 0});
        return reinterpret_cast<HANDLE>(g_open.size());
    }
    bool Identify(HANDLE, Survey::FileIdentity*) override { return false; }
    void Close(HANDLE) override {}
    DWORD LastError() override { return 0; }
};

// Writes one entry's record at out when it fits in room; its size, or 0.
ULONG PutRecord(BYTE* out, ULONG room, const wchar_t* name, int chars, DWORD attributes, LONGLONG size) {
    constexpr ULONG kHead = offsetof(Survey::FILE_BOTH_DIR_INFORMATION, FileName);
    const ULONG bytes = (kHead + static_cast<ULONG>(chars) * 2 + 7) & ~7u;
    if (bytes > room) return 0;
    auto* record = reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(out);
    std::memset(record, 0, kHead);
    record->FileAttributes = attributes;
    record->EndOfFile = record->AllocationSize = size;
    record->FileNameLength = static_cast<ULONG>(chars) * 2;
    std::memcpy(record->FileName, name, record->FileNameLength);
    return bytes;
}

LONG NTAPI MemoryQuery(HANDLE handle, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID,
                       KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer, ULONG length, ULONG, BOOLEAN,
                       KernelIf::UNICODE_STRING_T*, BOOLEAN restart) {
    Listing& listing = g_open[reinterpret_cast<size_t>(handle) - 1];
    if (restart) listing.position = 0;
    const bool isRoot = listing.folder < 0;
    auto* out = static_cast<BYTE*>(buffer);
    ULONG used = 0;
    ULONG* link = nullptr;   // the previous record's offset to the next
    for (; listing.position < (isRoot ? g_folders : kFilesPerFolder); ++listing.position) {
        wchar_t name[40];
        const int chars = isRoot ? std::swprintf(name, 40, L"folder %ld", listing.position)
                                 : std::swprintf(name, 40, L"entry %ld, \"%ld\".dat", listing.position, listing.folder);
        const ULONG bytes = PutRecord(out + used, length - used, name, chars,
                                      isRoot ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE,
                                      listing.position * 4099LL);
        if (!bytes) break;
        if (link) *link = static_cast<ULONG>(out + used - reinterpret_cast<BYTE*>(link));
        link = &reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(out + used)->NextEntryOffset;
        used += bytes;
    }
    status->Information = used;
    return used ? 0 : Survey::kStatusNoMoreFiles;
}

// The process's private bytes: memory the control takes outside the heap
// shows here.
double PrivateMegabytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PagefileUsage) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const bool onDisk = argc > 2 && std::strcmp(argv[1], "--tree") == 0;
    const long long wanted = argc > 1 && !onDisk ? std::atoll(argv[1]) : 1000000;
    g_folders = wanted > kFilesPerFolder + 1 ? static_cast<long>(wanted / (kFilesPerFolder + 1)) : 1;

    // The result view's columns and styles, in a window on the screen as
    // the program's is.
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"export bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900,
                                    500, nullptr, nullptr, nullptr, nullptr);
    HWND tree = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_FULLROWSELECT, 0, 0, 880, 460, parent, nullptr, nullptr, nullptr);
    SetUpResultView(tree);
    ::UpdateWindow(parent);

    KernelIf::CKernelIf kernelIf;
    MemoryFiles memoryFiles;
    Survey::FileServices& files = onDisk ? Survey::FileServices::System() : memoryFiles;
    std::wstring root = L"M:\\memory";
    if (onDisk) {
        root.assign(argv[2], argv[2] + std::strlen(argv[2]));
    } else {
        kernelIf.NtQueryDirectoryFile = MemoryQuery;
    }
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"ostrevin-export-bench.csv";

    // Each round surveys anew, reads the rows alone, then exports them; the
    // machine is shared, so the best of the rounds is compared.
    double bestSurvey = 1e30, bestRead = 1e30, bestExport = 1e30;
    size_t rows = 0;
    for (int round = 1; round <= kRounds; ++round) {
        ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        g_open.clear();
        double start = Now();
        {
            TreeListSink sink(tree);
            Survey::CDirectorySurvey survey(&kernelIf, sink, [](const std::wstring&) {}, files);
            const Survey::RowId top = survey.InsertTreeItem(root.c_str(), RowOf(TVI_ROOT));
            const DrawingPause pause(tree);
            survey.QueryDirectory(root, top);
        }
        const double surveySeconds = Now() - start;
        rows = static_cast<size_t>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0));

        // The rows read through the control's messages, written nowhere:
        // the reading's share of an export.
        const double privateBeforeRead = PrivateMegabytes();
        start = Now();
        size_t read = 0;
        CRowReader(tree).ForEachRow(RowScope::All, [&read](const std::vector<std::wstring>&) { return ++read != 0; });
        const double readSeconds = Now() - start;
        const double readPrivate = PrivateMegabytes() - privateBeforeRead;

        const double before = HeapBytesInUse() / 1048576.0;
        const double privateBefore = PrivateMegabytes();
        size_t calls = 0;
        start = Now();
        const DWORD error = RowExport::ExportRows(tree, file, [&calls](size_t, size_t) { return ++calls != 0; });
        const double exportSeconds = Now() - start;
        const double after = HeapBytesInUse() / 1048576.0;
        const double privateAfter = PrivateMegabytes();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
        const double megabytes =
            (static_cast<double>(data.nFileSizeHigh) * 4294967296.0 + data.nFileSizeLow) / 1048576.0;
        std::printf("round %d: survey of %zu rows %.2f s; reading them alone %.2f s (%zu rows, private bytes "
                    "%+.1f MB); export to CSV %.2f s (%.0f MB, %zu progress calls, error %lu, heap %+.1f MB, "
                    "private bytes %+.1f MB); export / survey %.2f\n",
                    round, rows, surveySeconds, readSeconds, read, readPrivate, exportSeconds, megabytes, calls,
                    error, after - before, privateAfter - privateBefore, exportSeconds / surveySeconds);
        bestSurvey = std::min(bestSurvey, surveySeconds);
        bestRead = std::min(bestRead, readSeconds);
        bestExport = std::min(bestExport, exportSeconds);
    }
    std::printf("best of %d rounds, %zu rows: survey %.2f s (%.0f rows/s); reading %.2f s; export %.2f s "
                "(%.0f rows/s); export / survey %.2f\n",
                kRounds, rows, bestSurvey, rows / bestSurvey, bestRead, bestExport, rows / bestExport,
                bestExport / bestSurvey);
    ::DeleteFileW(file.c_str());
    ::DestroyWindow(parent);
    return 0;
}
