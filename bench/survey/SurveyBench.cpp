// Survey speed: a bare NtQueryDirectoryFile walk against the full survey
// over the same generated tree (100,000 files in 1,000 directories), and a
// survey of 1,000,000 entries served by a synthetic directory query.
//
// The rows go to a window that answers the tree-list messages (an item
// number for each insertion) without storing anything, so the figures are
// those of the survey and the message traffic, not of a control.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DirectoryRecord.h"
#include "DirectorySurvey.h"
#include "KernelIf.h"

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 100;
constexpr int kRounds = 5;

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// ---------------------------------------------------------------------------
// The answering window

size_t g_nextItem = 1;

LRESULT CALLBACK AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TVM_INSERTITEMW: return static_cast<LRESULT>(g_nextItem++);
    case TVM_SETITEMW:
    case TVM_EXPAND: return 1;
    default: return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

HWND CreateAnsweringWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = AnsweringProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SurveyBenchTree";
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

// ---------------------------------------------------------------------------
// The generated tree on disk

bool MakeTree(const std::wstring& root) {
    const std::wstring marker = root + L"\\complete.mark";
    if (::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::printf("generating %d files in %d directories under %ls ...\n", kDirectories * kFilesPerDirectory,
                kDirectories, root.c_str());
    ::CreateDirectoryW(root.c_str(), nullptr);
    for (int d = 0; d < kDirectories; ++d) {
        wchar_t dir[64];
        std::swprintf(dir, 64, L"\\directory %04d", d);
        const std::wstring path = root + dir;
        ::CreateDirectoryW(path.c_str(), nullptr);
        for (int f = 0; f < kFilesPerDirectory; ++f) {
            wchar_t name[64];
            std::swprintf(name, 64, L"\\file number %05d.dat", f);
            HANDLE h = ::CreateFileW((path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return false;
            DWORD written = 0;
            ::WriteFile(h, "0123456789", static_cast<DWORD>(f % 11), &written, nullptr);
            ::CloseHandle(h);
        }
    }
    HANDLE h = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(h);
    return true;
}

// The bare walk: the same opens and queries as the survey (4096-byte
// buffer, follow-up queries until no more files), reading every record and
// nothing else. Returns the number of entries seen.
size_t BareWalk(KernelIf::CKernelIf& kernelIf, const std::wstring& root) {
    std::vector<std::wstring> pending{root};
    std::vector<BYTE> buffer(4096);
    size_t entries = 0;
    long long bytes = 0;
    while (!pending.empty()) {
        const std::wstring path = std::move(pending.back());
        pending.pop_back();
        HANDLE h = ::CreateFileW(path.c_str(), FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        for (BOOLEAN restart = TRUE;; restart = FALSE) {
            KernelIf::IO_STATUS_BLOCK_T status{};
            const LONG result = kernelIf.NtQueryDirectoryFile(h, nullptr, nullptr, nullptr, &status, buffer.data(),
                                                              static_cast<ULONG>(buffer.size()),
                                                              Survey::kFileBothDirectoryInformation, FALSE,
                                                              nullptr, restart);
            if (result < 0) break;
            ULONG offset = 0;
            while (status.Information != 0) {
                const auto* record = reinterpret_cast<const Survey::FILE_BOTH_DIR_INFORMATION*>(buffer.data() + offset);
                const std::wstring_view name = Survey::RecordName(*record);
                if (name != L"." && name != L"..") {
                    ++entries;
                    bytes += record->EndOfFile + record->FileAttributes + record->EaSize + record->ShortNameLength;
                    if (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) pending.push_back(path + L'\\' + std::wstring(name));
                }
                if (record->NextEntryOffset == 0) break;
                offset += record->NextEntryOffset;
            }
        }
        ::CloseHandle(h);
    }
    if (bytes < 0) std::printf("?");  // keeps the reads
    return entries;
}

size_t FullSurvey(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root) {
    g_nextItem = 1;
    size_t reports = 0;
    Survey::CDirectorySurvey survey(&kernelIf, tree, [&](const std::wstring&) { ++reports; });
    survey.QueryDirectory(root, TVI_ROOT);
    if (reports) std::printf("  (%zu error reports)\n", reports);
    return g_nextItem - 1;
}

// ---------------------------------------------------------------------------
// 1,000,000 entries from a synthetic directory query: a root with 1,000
// directories of 1,000 files each.

constexpr int kSyntheticDirectories = 1000;
constexpr int kSyntheticFiles = 1000;

struct SyntheticListing {
    int directory = -1;  // -1: the root
    int cursor = 0;
};
std::vector<SyntheticListing> g_listings;

class SyntheticFiles : public Survey::FileServices {
public:
    HANDLE Open(const wchar_t* path, DWORD) override {
        SyntheticListing listing;
        const wchar_t* last = std::wcsrchr(path, L'\\');
        if (last && std::wcsncmp(last + 1, L"dir", 3) == 0) listing.directory = _wtoi(last + 4);
        g_listings.push_back(listing);
        return reinterpret_cast<HANDLE>(g_listings.size());
    }
    bool Identify(HANDLE, Survey::FileIdentity*) override { return false; }
    void Close(HANDLE) override {}
    DWORD LastError() override { return 0; }
};

LONG NTAPI SyntheticQuery(HANDLE handle, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID,
                          KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer, ULONG length, ULONG, BOOLEAN,
                          KernelIf::UNICODE_STRING_T*, BOOLEAN restart) {
    SyntheticListing& listing = g_listings[reinterpret_cast<size_t>(handle) - 1];
    if (restart) listing.cursor = 0;
    const int count = listing.directory < 0 ? kSyntheticDirectories : kSyntheticFiles;
    status->Information = 0;
    if (listing.cursor == count) return Survey::kStatusNoMoreFiles;
    BYTE* out = static_cast<BYTE*>(buffer);
    ULONG used = 0;
    Survey::FILE_BOTH_DIR_INFORMATION* previous = nullptr;
    constexpr ULONG kNameOffset = offsetof(Survey::FILE_BOTH_DIR_INFORMATION, FileName);
    while (listing.cursor < count) {
        wchar_t name[32];
        const int n = listing.directory < 0 ? std::swprintf(name, 32, L"dir%d", listing.cursor)
                                            : std::swprintf(name, 32, L"file number %d.dat", listing.cursor);
        const ULONG size = (kNameOffset + n * 2 + 7) & ~7u;
        if (used + size > length) break;
        auto* record = reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(out + used);
        std::memset(record, 0, kNameOffset);
        record->FileAttributes = listing.directory < 0 ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        record->EndOfFile = listing.cursor * 37LL;
        record->FileNameLength = n * 2;
        std::memcpy(record->FileName, name, n * 2);
        if (previous) previous->NextEntryOffset = static_cast<ULONG>(out + used - reinterpret_cast<BYTE*>(previous));
        previous = record;
        used += size;
        ++listing.cursor;
    }
    status->Information = used;
    return 0;
}

SIZE_T PeakPrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

}  // namespace

int main() {
    KernelIf::CKernelIf kernelIf;
    if (!kernelIf.NtQueryDirectoryFile) {
        std::printf("NtQueryDirectoryFile is missing\n");
        return 1;
    }
    HWND tree = CreateAnsweringWindow();
    std::printf("rows go to a message-answering window (no tree-list control)\n");

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"ostrevin-bench-tree";
    if (!MakeTree(root)) {
        std::printf("could not generate the tree\n");
        return 1;
    }

    BareWalk(kernelIf, root);  // warm the caches
    double bare = 1e30, full = 1e30;
    size_t bareEntries = 0, fullEntries = 0;
    for (int round = 0; round < kRounds; ++round) {
        double t = Now();
        bareEntries = BareWalk(kernelIf, root);
        bare = std::min(bare, Now() - t);
        t = Now();
        fullEntries = FullSurvey(kernelIf, tree, root);
        full = std::min(full, Now() - t);
    }
    std::printf("disk tree, best of %d rounds:\n", kRounds);
    std::printf("  bare NtQueryDirectoryFile walk: %zu entries, %.3f s, %.0f entries/s\n", bareEntries, bare,
                bareEntries / bare);
    std::printf("  full survey:                    %zu entries, %.3f s, %.0f entries/s\n", fullEntries, full,
                fullEntries / full);
    std::printf("  survey / bare time ratio: %.2f\n", full / bare);

    SyntheticFiles files;
    KernelIf::CKernelIf synthetic;
    synthetic.NtQueryDirectoryFile = SyntheticQuery;
    const SIZE_T before = PeakPrivateBytes();
    g_nextItem = 1;
    size_t reports = 0;
    double t = Now();
    {
        Survey::CDirectorySurvey survey(&synthetic, tree, [&](const std::wstring&) { ++reports; }, files);
        survey.QueryDirectory(L"S:\\synthetic", TVI_ROOT);
    }
    const double seconds = Now() - t;
    const size_t rows = g_nextItem - 1;
    const SIZE_T peak = PeakPrivateBytes();
    std::printf("synthetic query: %zu rows in %.2f s (%.0f rows/s), %zu error reports\n", rows, seconds,
                rows / seconds, reports);
    std::printf("  peak private bytes grew by %.1f KB: %.2f bytes per row (survey only, no control)\n",
                (peak - before) / 1024.0, static_cast<double>(peak - before) / rows);
    ::DestroyWindow(tree);
    return 0;
}
