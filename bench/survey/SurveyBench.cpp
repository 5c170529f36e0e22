// Survey speed: a bare NtQueryDirectoryFile walk against the full survey
// over the same generated tree (100,000 files in 1,000 directories), and a
// survey of 1,000,000 entries served by a synthetic directory query.
//
//   survey_bench                      all of it
//   survey_bench --synthetic N        only the synthetic survey, of N entries
//                                     (directories of 1,000 files), then the
//                                     memory kept after deleting its rows
//   survey_bench --threads [TREE]     only the thread table: bare walks and
//                                     surveys with 1, 2, 4 and 8 threads over
//                                     three trees (1,000 x 100, 10 x 10,000
//                                     and 10,000 x 10 files; TREE, as "1,000
//                                     directories", picks one)
//   survey_bench --breakdown [TREE]   where a survey's time goes, with 1 and
//                                     2 threads, over the same trees
//
// The rows go to two windows in turn: one that only answers the tree-list
// messages (an item number for each insertion), which shows the survey's
// own cost, and a real TreeList with the program's six columns, extended
// styles and caller data, which shows the whole.
//
// Two ways of keeping a window alive during a survey are measured against
// the plain survey into the TreeList: the walk on the window's thread with
// its messages handled every 30 ms (as the program does), and the walk on a
// worker thread that hands its rows to the window's thread in batches.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackgroundSurvey.h"
#include "BenchClock.h"
#include "DirectoryRecord.h"
#include "DirectorySurvey.h"
#include "DirectoryTotals.h"
#include "KernelIf.h"
#include "ResultView.h"
#include "RowOrder.h"
#include "RowSink.h"
#include "SurveyEngine.h"
#include "TextRowSink.h"
#include "TreeList.h"
#include "TreeListSink.h"

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 100;
constexpr int kRounds = 5;

// ---------------------------------------------------------------------------
// The answering window

size_t g_nextItem = 1;

// The tree-list messages of one survey as the answering window saw them,
// replayed into a TreeList to show the control's own share of the time.
struct RecordedMessage {
    UINT message;
    size_t item;      // the answering window's item number (the new one for an insertion), 0 for the root
    size_t parent;    // an insertion's parent, 0 for the root
    int column;
    std::wstring text;
};
std::vector<RecordedMessage> g_recorded;
bool g_recording = false;

size_t Number(HTREEITEM item) { return item == TVI_ROOT ? 0 : reinterpret_cast<size_t>(item); }

LRESULT CALLBACK AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TVM_INSERTITEMW: {
        const auto& insert = *reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        if (g_recording) g_recorded.push_back({message, g_nextItem, Number(insert.hParent), 0, insert.item.pszText});
        return static_cast<LRESULT>(g_nextItem++);
    }
    case TVM_SETITEMW: {
        const auto& cell = *reinterpret_cast<const TVITEMW*>(lParam);
        if (g_recording) g_recorded.push_back({message, Number(cell.hItem), 0, cell.cChildren, cell.pszText});
        return 1;
    }
    case TVM_EXPAND:
        if (g_recording) g_recorded.push_back({message, Number(reinterpret_cast<HTREEITEM>(lParam)), 0, 0, {}});
        return 1;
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

// A TreeList set up as the program's result view.
HWND CreateResultView(HWND parent) {
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    HWND tree = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREELISTW, L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                      TVS_LINESATROOT | TVS_FULLROWSELECT,
                                  0, 0, 1000, 600, parent, reinterpret_cast<HMENU>(1004), nullptr, nullptr);
    SetUpResultView(tree);
    return tree;
}

size_t RowCount(HWND tree, bool real) {
    return real ? static_cast<size_t>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0)) : g_nextItem - 1;
}

void ClearRows(HWND tree) {
    g_nextItem = 1;
    ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// ---------------------------------------------------------------------------
// The generated tree on disk

bool MakeTree(const std::wstring& root, int directories = kDirectories, int filesPerDirectory = kFilesPerDirectory) {
    const std::wstring marker = root + L"\\complete.mark";
    if (::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::printf("generating %d files in %d directories under %ls ...\n", directories * filesPerDirectory,
                directories, root.c_str());
    ::CreateDirectoryW(root.c_str(), nullptr);
    for (int d = 0; d < directories; ++d) {
        wchar_t dir[64];
        std::swprintf(dir, 64, L"\\directory %04d", d);
        const std::wstring path = root + dir;
        ::CreateDirectoryW(path.c_str(), nullptr);
        for (int f = 0; f < filesPerDirectory; ++f) {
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
// *inQueries, when given, is the time spent inside the query calls.
size_t BareWalk(KernelIf::CKernelIf& kernelIf, const std::wstring& root, double* inQueries = nullptr) {
    double querying = 0;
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
            const double asked = inQueries ? Now() : 0;
            const LONG result = kernelIf.NtQueryDirectoryFile(h, nullptr, nullptr, nullptr, &status, buffer.data(),
                                                              static_cast<ULONG>(buffer.size()),
                                                              Survey::kFileBothDirectoryInformation, FALSE,
                                                              nullptr, restart);
            if (inQueries) querying += Now() - asked;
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
    if (inQueries) *inQueries = querying;
    return entries;
}

// Surveys into tree and returns the time taken; rows holds the rows made.
// With totals, every folder's subtree is totalled into its row as "Run
// Query" does.
double FullSurvey(KernelIf::CKernelIf& kernelIf, HWND tree, bool real, const std::wstring& root,
                  Survey::FileServices& files, size_t* rows, CRowOrder* order = nullptr, bool totals = true) {
    ClearRows(tree);
    size_t reports = 0;
    const double start = Now();
    {
        // As "Run Query" does: the entries go under a row for the path.
        TreeListSink sink(tree, order);
        Survey::TotalingSink totaling(sink);
        Survey::RowSink& target = totals ? static_cast<Survey::RowSink&>(totaling) : sink;
        Survey::CDirectorySurvey survey(&kernelIf, target, [&](const std::wstring&) { ++reports; }, files);
        const Survey::RowId top = survey.InsertTreeItem(root.c_str(), RowOf(TVI_ROOT));
        if (totals) totaling.Begin(top, root);
        const DrawingPause pause(tree);
        survey.QueryDirectory(root, top);
        if (totals) totaling.End();
    }
    const double seconds = Now() - start;
    if (reports) std::printf("  (%zu error reports)\n", reports);
    *rows = RowCount(tree, real);
    return seconds;
}

// Sends the recorded messages to tree (as the survey does, by a direct call
// of its window procedure) and returns the time taken.
double Replay(HWND tree) {
    ClearRows(tree);
    std::vector<HTREEITEM> handles(g_recorded.size() + 1);
    handles[0] = TVI_ROOT;
    const auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(tree, GWLP_WNDPROC));
    const double start = Now();
    ::SendMessageW(tree, WM_SETREDRAW, FALSE, 0);   // as the survey does
    for (const RecordedMessage& m : g_recorded) {
        if (m.message == TVM_INSERTITEMW) {
            TVINSERTSTRUCTW insert{};
            insert.hParent = handles[m.parent];
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            insert.item.pszText = const_cast<wchar_t*>(m.text.c_str());
            handles[m.item] =
                reinterpret_cast<HTREEITEM>(proc(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        } else if (m.message == TVM_SETITEMW) {
            TVITEMW cell{};
            cell.mask = TVIF_TEXT | TLIF_COLUMN;
            cell.hItem = handles[m.item];
            cell.pszText = const_cast<wchar_t*>(m.text.c_str());
            cell.cchTextMax = 256;
            cell.cChildren = m.column;
            proc(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
        } else {
            proc(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(handles[m.item]));
        }
    }
    ::SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    return Now() - start;
}

// The survey on this thread, handling the thread's messages every 30 ms.
double PacedSurvey(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root, size_t* rows) {
    ClearRows(tree);
    const double start = Now();
    {
        TreeListSink sink(tree);
        Survey::CDirectorySurvey survey(&kernelIf, sink, [](const std::wstring&) {});
        ULONGLONG pumped = ::GetTickCount64();
        survey.SetPace([&pumped] {
            if (::GetTickCount64() - pumped < 30) return true;
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            pumped = ::GetTickCount64();
            return true;
        });
        const Survey::RowId top = survey.InsertTreeItem(root.c_str(), RowOf(TVI_ROOT));
        const DrawingPause pause(tree);
        survey.QueryDirectory(root, top);
    }
    const double seconds = Now() - start;
    *rows = RowCount(tree, true);
    return seconds;
}

// The rows of a survey on a worker thread, copied into batches that this
// thread takes and gives to the tree-list sink.
struct RowOp {
    enum Kind { Add, Complete, Done } kind;
    size_t parent;     // Add, Complete: the worker's number of the parent row
    size_t item;       // Add, Done: the worker's number of the row
    bool directory;
    std::wstring path;
    std::wstring cells[6];
};

class BatchSink : public Survey::RowSink {
public:
    static constexpr size_t kBatch = 2000;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::vector<RowOp>> batches;
    bool finished = false;

    // The rows are numbered 1, 2, 3, ... as they come; 0 is the top.
    Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override {
        Push({RowOp::Add, static_cast<size_t>(parent), ++m_next, row.directory, std::wstring(row.path), {}}, row);
        return static_cast<Survey::RowId>(m_next);
    }
    void ListingComplete(Survey::RowId parent) override {
        Push({RowOp::Complete, static_cast<size_t>(parent), 0, false, {}, {}});
    }
    void DirectoryDone(Survey::RowId item, const Survey::SurveyRow& row) override {
        Push({RowOp::Done, 0, static_cast<size_t>(item), true, std::wstring(row.path), {}}, row);
    }
    void Finish() {
        Hand();
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        ready.notify_one();
    }

private:
    void Push(RowOp op, const Survey::SurveyRow& row = {}) {
        for (int c = 0; c < 6; ++c) op.cells[c] = row.cells[c];
        m_batch.push_back(std::move(op));
        if (m_batch.size() >= kBatch) Hand();
    }
    void Hand() {
        std::lock_guard<std::mutex> guard(lock);
        batches.push_back(std::move(m_batch));
        m_batch.clear();
        ready.notify_one();
    }
    std::vector<RowOp> m_batch;
    size_t m_next = 0;
};

double WorkerSurvey(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root, size_t* rows) {
    ClearRows(tree);
    const double start = Now();
    BatchSink batches;
    std::thread worker([&] {
        Survey::CDirectorySurvey survey(&kernelIf, batches, [](const std::wstring&) {});
        survey.QueryDirectory(root, survey.InsertTreeItem(root.c_str(), Survey::kNoRow));
        batches.Finish();
    });
    {
        ::SendMessageW(tree, WM_SETREDRAW, FALSE, 0);  // as the survey does on this thread
        TreeListSink sink(tree);
        std::vector<Survey::RowId> handles{RowOf(TVI_ROOT)};
        for (;;) {
            std::vector<RowOp> batch;
            {
                std::unique_lock<std::mutex> guard(batches.lock);
                batches.ready.wait(guard, [&] { return !batches.batches.empty() || batches.finished; });
                if (batches.batches.empty()) break;
                batch = std::move(batches.batches.front());
                batches.batches.pop_front();
            }
            for (const RowOp& op : batch) {
                Survey::SurveyRow row;
                row.path = op.path;
                row.directory = op.directory;
                for (int c = 0; c < 6; ++c) row.cells[c] = op.cells[c];
                if (op.kind == RowOp::Add) {
                    handles.resize(std::max(handles.size(), op.item + 1));
                    handles[op.item] = sink.AddRow(handles[op.parent], row);
                } else if (op.kind == RowOp::Complete) {
                    sink.ListingComplete(handles[op.parent]);
                } else {
                    sink.DirectoryDone(handles[op.item], row);
                }
            }
        }
        ::SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    worker.join();
    const double seconds = Now() - start;
    *rows = RowCount(tree, true);
    return seconds;
}

// ---------------------------------------------------------------------------
// Entries from a synthetic directory query: a root with directories of
// 1,000 files each (1,000 directories unless asked for more).

int g_syntheticDirectories = 1000;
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
    // Every folder is a folder of its own.
    bool Identify(HANDLE file, Survey::FileIdentity* identity) override {
        *identity = {1, reinterpret_cast<ULONG_PTR>(file), 0};
        return true;
    }
    void Close(HANDLE) override {}
    DWORD LastError() override { return 0; }
};

LONG NTAPI SyntheticQuery(HANDLE handle, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID,
                          KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer, ULONG length, ULONG, BOOLEAN,
                          KernelIf::UNICODE_STRING_T*, BOOLEAN restart) {
    SyntheticListing& listing = g_listings[reinterpret_cast<size_t>(handle) - 1];
    if (restart) listing.cursor = 0;
    const int count = listing.directory < 0 ? g_syntheticDirectories : kSyntheticFiles;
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

// Private bytes now, and the highest they have been.
void PrivateBytes(SIZE_T* now, SIZE_T* peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    *now = counters.PagefileUsage;
    *peak = counters.PeakPagefileUsage;
}

// ---------------------------------------------------------------------------
// Thread counts

// The bare walk with threads threads: each takes a directory, lists it
// (as BareWalk does) and queues its subdirectories for any of them.
size_t ParallelBareWalk(KernelIf::CKernelIf& kernelIf, const std::wstring& root, unsigned threads) {
    std::mutex lock;
    std::condition_variable more;
    std::vector<std::wstring> pending{root};
    unsigned busy = 0;
    std::atomic<size_t> entries{0};
    const auto work = [&] {
        std::vector<BYTE> buffer(4096);
        size_t seen = 0;
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            more.wait(held, [&] { return !pending.empty() || busy == 0; });
            if (pending.empty()) break;
            const std::wstring path = std::move(pending.back());
            pending.pop_back();
            ++busy;
            held.unlock();
            std::vector<std::wstring> found;
            HANDLE h = ::CreateFileW(path.c_str(), FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                for (BOOLEAN restart = TRUE;; restart = FALSE) {
                    KernelIf::IO_STATUS_BLOCK_T status{};
                    const LONG result = kernelIf.NtQueryDirectoryFile(
                        h, nullptr, nullptr, nullptr, &status, buffer.data(), static_cast<ULONG>(buffer.size()),
                        Survey::kFileBothDirectoryInformation, FALSE, nullptr, restart);
                    if (result < 0) break;
                    ULONG offset = 0;
                    while (status.Information != 0) {
                        const auto* record =
                            reinterpret_cast<const Survey::FILE_BOTH_DIR_INFORMATION*>(buffer.data() + offset);
                        const std::wstring_view name = Survey::RecordName(*record);
                        if (name != L"." && name != L"..") {
                            ++seen;
                            if (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                found.push_back(path + L'\\' + std::wstring(name));
                        }
                        if (record->NextEntryOffset == 0) break;
                        offset += record->NextEntryOffset;
                    }
                }
                ::CloseHandle(h);
            }
            held.lock();
            for (auto& f : found) pending.push_back(std::move(f));
            --busy;
            more.notify_all();
        }
        entries += seen;
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return entries;
}

// The program's survey with the engine: on a thread of its own, the rows
// put into tree by this thread as the dialog does (without its messages),
// every folder totalled as "Run Query" does. *busy, when given, is the
// time this thread spent handing rows on (the rest it waited for them).
double EngineSurvey(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root, unsigned threads,
                    size_t* rows, double* busy = nullptr) {
    ClearRows(tree);
    double delivering = 0;
    const double start = Now();
    {
        TreeListSink sink(tree);
        Survey::TotalingSink totaling(sink);
        const HTREEITEM top = sink.InsertItem(root.c_str(), TVI_ROOT);
        totaling.Begin(RowOf(top), root);
        const DrawingPause pause(tree);
        Survey::CBackgroundSurvey survey(&kernelIf, threads, root, RowOf(top));
        const Survey::ErrorReport report = [](const std::wstring&) {};
        for (;;) {
            const double t = Now();
            const bool over = survey.Deliver(totaling, report, 30);
            delivering += Now() - t;
            if (over) break;
            HANDLE ready = survey.ReadyEvent();
            if (!survey.Pending()) ::WaitForSingleObject(ready, 30);
        }
        totaling.End();
    }
    const double seconds = Now() - start;
    if (busy) *busy = delivering;
    *rows = RowCount(tree, true);
    return seconds;
}

// The console's survey with the engine: CSV lines, thrown away.
double ConsoleSurvey(KernelIf::CKernelIf& kernelIf, const std::wstring& root, unsigned threads, size_t* bytes) {
    size_t written = 0;
    const double start = Now();
    {
        Survey::TextRowSink sink(
            Survey::TextFormat::Csv, [&written](const char*, size_t count) { written += count; return true; });
        Survey::CDirectorySurvey survey(&kernelIf, sink, [](const std::wstring&) {});
        Survey::CSurveyEngine engine(&kernelIf, threads);
        survey.SetEngine(&engine);
        sink.WriteHeader();
        survey.QueryDirectory(root, survey.InsertTreeItem(root.c_str(), Survey::kNoRow));
        sink.Flush();
    }
    *bytes = written;
    return Now() - start;
}

// For each thread count: the bare walk, the survey into a TreeList and the
// console's survey, as ratios to the single-threaded bare walk of the same
// run, best of three rounds; and today's survey (the walk on the window's
// thread, no engine) beside them.
void ThreadTable(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root, const char* name) {
    constexpr unsigned kCounts[] = {1, 2, 4, 8};
    constexpr int kTableRounds = 3;
    BareWalk(kernelIf, root);  // warm the caches
    double bare = 1e30, walk[4], view[4], console[4], today = 1e30;
    std::fill(std::begin(walk), std::end(walk), 1e30);
    std::fill(std::begin(view), std::end(view), 1e30);
    std::fill(std::begin(console), std::end(console), 1e30);
    size_t entries = 0, rows = 0, bytes = 0, todayRows = 0;
    for (int round = 0; round < kTableRounds; ++round) {
        double t = Now();
        entries = BareWalk(kernelIf, root);
        bare = std::min(bare, Now() - t);
        today = std::min(today, FullSurvey(kernelIf, tree, true, root, Survey::FileServices::System(), &todayRows));
        for (int i = 0; i < 4; ++i) {
            t = Now();
            if (ParallelBareWalk(kernelIf, root, kCounts[i]) != entries) std::printf("  (parallel walk miscounted)\n");
            walk[i] = std::min(walk[i], Now() - t);
            view[i] = std::min(view[i], EngineSurvey(kernelIf, tree, root, kCounts[i], &rows));
            console[i] = std::min(console[i], ConsoleSurvey(kernelIf, root, kCounts[i], &bytes));
        }
    }
    std::printf("%s: %zu entries; single-threaded bare walk %.3f s; today's survey into a TreeList %.2f x (%zu rows)\n",
                name, entries, bare, today / bare, todayRows);
    std::printf("  threads | bare walk | survey into a TreeList (x bare, x parallel bare) | console survey\n");
    for (int i = 0; i < 4; ++i)
        std::printf("  %7u | %8.2f x | %8.2f x  %6.2f x                              | %6.2f x\n", kCounts[i],
                    walk[i] / bare, view[i] / bare, view[i] / walk[i], console[i] / bare);
    std::printf("  (%zu rows in the TreeList, %zu bytes of CSV)\n", rows, bytes);
}

// A sink that only names the rows: what the walk costs without a view.
class CountingSink : public Survey::RowSink {
public:
    Survey::RowId AddRow(Survey::RowId, const Survey::SurveyRow&) override {
        return static_cast<Survey::RowId>(++rows);
    }
    void ListingComplete(Survey::RowId) override {}
    void DirectoryDone(Survey::RowId, const Survey::SurveyRow&) override {}
    size_t rows = 0;
};

// The walk on this thread into a CountingSink, with threads threads.
void WalkAlone(KernelIf::CKernelIf& kernelIf, const std::wstring& root, unsigned threads) {
    CountingSink sink;
    Survey::CDirectorySurvey survey(&kernelIf, sink, [](const std::wstring&) {});
    Survey::CSurveyEngine engine(&kernelIf, threads);
    survey.SetEngine(&engine);
    survey.QueryDirectory(root, survey.InsertTreeItem(root.c_str(), Survey::kNoRow));
}

// The walk on its own thread, its calls handed to this thread and given to
// a CountingSink: the walk and the hand-over without a view. *busy is the
// time this thread spent taking the calls.
void HandOverAlone(KernelIf::CKernelIf& kernelIf, const std::wstring& root, unsigned threads, double* busy) {
    double delivering = 0;
    {
        CountingSink sink;
        Survey::CBackgroundSurvey survey(&kernelIf, threads, root, Survey::RowId{1});
        const Survey::ErrorReport report = [](const std::wstring&) {};
        for (;;) {
            const double t = Now();
            const bool over = survey.Deliver(sink, report, 30);
            delivering += Now() - t;
            if (over) break;
            if (!survey.Pending()) ::WaitForSingleObject(survey.ReadyEvent(), 30);
        }
    }
    *busy = delivering;
}

// The processor time of this process so far (every thread, user and kernel).
double ProcessorTime() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// A figure of the breakdown: the best time of its rounds, and the
// processor time of that round.
struct Figure {
    double seconds = 1e30;
    double processor = 0;
    double busy = 0;  // for a survey handed on: the time the taking thread was busy

    template <class Run> void Measure(Run run) {
        double taking = 0;
        const double cpu = ProcessorTime();
        const double start = Now();
        run(&taking);
        const double took = Now() - start;
        if (took < seconds) seconds = took, processor = ProcessorTime() - cpu, busy = taking;
    }
    void Print(const char* what, double bare) const {
        std::printf("  %-52s %5.2f x  (processor %5.2f x", what, seconds / bare, processor / bare);
        if (busy > 0) std::printf(", taking thread busy %3.0f%%", 100 * busy / seconds);
        std::printf(")\n");
    }
};

// Where the time of a survey goes, each figure the best of three rounds
// as a ratio to the single-threaded bare walk of the same run, with the
// processor time this process spent on it (all threads; the wine server's
// not counted): the walk into a sink that only counts (its queries, opens
// and row texts), the same with the rows handed to another thread, the
// walk on the window's thread into the TreeList without and with the
// folders' totals, and the program's survey with the view's share of its
// time.
void Breakdown(KernelIf::CKernelIf& kernelIf, HWND tree, const std::wstring& root, const char* name) {
    constexpr int kBreakdownRounds = 3;
    constexpr unsigned kCounts[] = {1, 2};
    BareWalk(kernelIf, root);  // warm the caches
    double queries = 0;
    Figure bare, plainView, totalledView, walk[2], handed[2], engine[2];
    size_t rows = 0;
    for (int round = 0; round < kBreakdownRounds; ++round) {
        double inQueries = 0;
        const double best = bare.seconds;
        bare.Measure([&](double*) { BareWalk(kernelIf, root, &inQueries); });
        if (bare.seconds < best) queries = inQueries;
        plainView.Measure([&](double*) {
            FullSurvey(kernelIf, tree, true, root, Survey::FileServices::System(), &rows, nullptr, false);
        });
        totalledView.Measure(
            [&](double*) { FullSurvey(kernelIf, tree, true, root, Survey::FileServices::System(), &rows); });
        for (int i = 0; i < 2; ++i) {
            walk[i].Measure([&](double*) { WalkAlone(kernelIf, root, kCounts[i]); });
            handed[i].Measure([&](double* busy) { HandOverAlone(kernelIf, root, kCounts[i], busy); });
            engine[i].Measure([&](double* busy) { EngineSurvey(kernelIf, tree, root, kCounts[i], &rows, busy); });
        }
    }
    const double unit = bare.seconds;
    std::printf("%s: single-threaded bare walk %.3f s, %.0f%% of it in the queries\n", name, unit,
                100 * queries / unit);
    bare.Print("bare walk", unit);
    plainView.Print("on the window's thread into the TreeList", unit);
    totalledView.Print("the same with totals", unit);
    for (int i = 0; i < 2; ++i) {
        char what[3][64];
        std::snprintf(what[0], sizeof what[0], "%u thread(s): walk into a counting sink", kCounts[i]);
        std::snprintf(what[1], sizeof what[1], "%u thread(s): handed over to a counting sink", kCounts[i]);
        std::snprintf(what[2], sizeof what[2], "%u thread(s): into the TreeList with totals", kCounts[i]);
        walk[i].Print(what[0], unit);
        handed[i].Print(what[1], unit);
        engine[i].Print(what[2], unit);
    }
}

int RunThreadTables(KernelIf::CKernelIf& kernelIf, HWND control, bool breakdown, const char* only) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const struct {
        const wchar_t* folder;
        int directories, files;
        const char* name;
    } trees[] = {
        {L"ostrevin-bench-tree", kDirectories, kFilesPerDirectory, "1,000 directories x 100 files"},
        {L"ostrevin-bench-wide", 10, 10000, "10 directories x 10,000 files"},
        {L"ostrevin-bench-many", 10000, 10, "10,000 directories x 10 files"},
    };
    for (const auto& t : trees) {
        if (only && !std::strstr(t.name, only)) continue;
        const std::wstring root = std::wstring(temp) + t.folder;
        if (!MakeTree(root, t.directories, t.files)) {
            std::printf("could not generate the tree\n");
            return 1;
        }
        if (breakdown) Breakdown(kernelIf, control, root, t.name);
        else ThreadTable(kernelIf, control, root, t.name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool syntheticOnly = argc > 2 && std::strcmp(argv[1], "--synthetic") == 0;
    if (syntheticOnly) g_syntheticDirectories = std::max(1, static_cast<int>(std::atoll(argv[2]) / (kSyntheticFiles + 1)));
    KernelIf::CKernelIf kernelIf;
    if (!kernelIf.NtQueryDirectoryFile) {
        std::printf("NtQueryDirectoryFile is missing\n");
        return 1;
    }
    HWND answering = CreateAnsweringWindow();
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 600, nullptr,
                                    nullptr, nullptr, nullptr);
    HWND control = CreateResultView(parent);
    // Shown, as the program's result view is: a visible control has its
    // scroll bars and rows drawn, which the survey has to keep in check.
    ::ShowWindow(parent, SW_SHOWNOACTIVATE);
    ::UpdateWindow(parent);
    struct {
        const char* name;
        HWND window;
        bool real;
    } targets[] = {{"survey into an answering window", answering, false}, {"survey into a TreeList", control, true}};

    const bool breakdown = argc > 1 && std::strcmp(argv[1], "--breakdown") == 0;
    if (breakdown || (argc > 1 && std::strcmp(argv[1], "--threads") == 0)) {
        const int result = RunThreadTables(kernelIf, control, breakdown, argc > 2 ? argv[2] : nullptr);
        ::DestroyWindow(parent);
        ::DestroyWindow(answering);
        return result;
    }

    // First, while the peak of private bytes is still that of the start.
    SyntheticFiles files;
    KernelIf::CKernelIf synthetic;
    synthetic.NtQueryDirectoryFile = SyntheticQuery;
    // The folders are opened by their paths through SyntheticFiles, and
    // identified by it.
    synthetic.ZwOpenFile = nullptr;
    synthetic.NtQueryInformationFile = nullptr;
    std::printf("synthetic query, %d entries:\n", g_syntheticDirectories * (kSyntheticFiles + 1));
    for (int i = 0; i < 2; ++i) {
        g_listings.clear();
        SIZE_T before = 0, peak = 0;
        PrivateBytes(&before, &peak);
        size_t count = 0;
        CRowOrder order;
        const double seconds = FullSurvey(synthetic, targets[i].window, targets[i].real, L"S:\\synthetic", files,
                                          &count, targets[i].real ? &order : nullptr);
        SIZE_T now = 0;
        PrivateBytes(&now, &peak);
        std::printf("  %s: %zu rows in %.2f s (%.0f rows/s), peak private bytes +%.1f MB = %.0f bytes per row\n",
                    targets[i].name, count, seconds, count / seconds, (peak - before) / 1048576.0,
                    static_cast<double>(peak - before) / count);
        if (targets[i].real) {
            // Sorting every folder's rows by size, smallest first (the order
            // they were listed in), then largest first, against the time the
            // survey took to insert them.
            double start = Now();
            order.Click(targets[i].window, 2);
            const double up = Now() - start;
            start = Now();
            order.Click(targets[i].window, 2);
            const double down = Now() - start;
            std::printf("  sorting the rows by size: %.2f s ascending, %.2f s descending (%.0f%% and %.0f%% of the "
                        "survey's time)\n",
                        up, down, 100 * up / seconds, 100 * down / seconds);
            // The same survey without the folders' totals: what they cost.
            size_t plainCount = 0;
            const double plain = FullSurvey(synthetic, targets[i].window, targets[i].real, L"S:\\synthetic", files,
                                            &plainCount, nullptr, false);
            std::printf("  the same survey without folder totals: %.2f s (totals add %.0f%%)\n", plain,
                        100 * (seconds - plain) / plain);
        }
        if (syntheticOnly && targets[i].real) {
            const double start = Now();
            ClearRows(targets[i].window);
            const double deleting = Now() - start;
            PrivateBytes(&now, &peak);
            std::printf("  deleting the rows: %.2f s; kept afterwards: %+.1f MB private\n", deleting,
                        (static_cast<double>(now) - static_cast<double>(before)) / 1048576.0);
        }
    }
    if (syntheticOnly) {
        ::DestroyWindow(parent);
        ::DestroyWindow(answering);
        return 0;
    }

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"ostrevin-bench-tree";
    if (!MakeTree(root)) {
        std::printf("could not generate the tree\n");
        return 1;
    }

    // A new control, which has no memory kept from the synthetic survey: its
    // first survey takes all of its memory from the system, the later ones
    // (as "Run Query" pressed again) reuse what the previous rows had.
    ::DestroyWindow(control);
    control = CreateResultView(parent);
    targets[1].window = control;

    BareWalk(kernelIf, root);  // warm the caches
    double bare = 1e30, firstBare = 0;
    double best[2] = {1e30, 1e30}, first[2] = {0, 0};
    double paced = 1e30, onWorker = 1e30;
    size_t bareEntries = 0, rows[2] = {0, 0}, pacedRows = 0, workerRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double t = Now();
        bareEntries = BareWalk(kernelIf, root);
        const double seconds = Now() - t;
        bare = std::min(bare, seconds);
        if (round == 0) firstBare = seconds;
        for (int i = 0; i < 2; ++i) {
            const double s = FullSurvey(kernelIf, targets[i].window, targets[i].real, root,
                                        Survey::FileServices::System(), &rows[i]);
            best[i] = std::min(best[i], s);
            if (round == 0) first[i] = s;
        }
        paced = std::min(paced, PacedSurvey(kernelIf, control, root, &pacedRows));
        onWorker = std::min(onWorker, WorkerSurvey(kernelIf, control, root, &workerRows));
    }
    g_recording = true;
    FullSurvey(kernelIf, answering, false, root, Survey::FileServices::System(), &rows[0]);
    g_recording = false;
    double replay = 1e30;
    for (int round = 0; round < kRounds; ++round) replay = std::min(replay, Replay(control));

    std::printf("disk tree, first round: bare walk %.3f s; %s %.3f s, %.2f x; %s %.3f s, %.2f x\n", firstBare,
                targets[0].name, first[0], first[0] / firstBare, targets[1].name, first[1], first[1] / firstBare);
    std::printf("disk tree, best of %d rounds:\n", kRounds);
    std::printf("  bare NtQueryDirectoryFile walk: %zu entries, %.3f s, %.0f entries/s\n", bareEntries, bare,
                bareEntries / bare);
    for (int i = 0; i < 2; ++i)
        std::printf("  %s: %zu rows, %.3f s, %.0f entries/s, %.2f x the bare walk\n", targets[i].name, rows[i],
                    best[i], rows[i] / best[i], best[i] / bare);
    std::printf("  the survey's %zu tree-list messages alone, replayed into a TreeList: %.3f s\n",
                g_recorded.size(), replay);
    std::printf("  survey into a TreeList, messages handled every 30 ms: %zu rows, %.3f s, %.2f x the bare walk\n",
                pacedRows, paced, paced / bare);
    std::printf("  survey on a worker thread, rows handed over in batches of %zu: %zu rows, %.3f s, %.2f x the bare walk\n",
                BatchSink::kBatch, workerRows, onWorker, onWorker / bare);

    ::DestroyWindow(parent);
    ::DestroyWindow(answering);
    return 0;
}
