// Benchmark of the tree-list model against the system tree-view, in one run
// and for the same shape: a tree as a survey makes it (a root, directories
// of 50 children inserted as last children under collapsed parents, each
// directory expanded after its children, the root last), then 50 page-downs,
// then deleting everything. Prints seconds per phase, the TreeList /
// tree-view ratio per phase, microseconds per item and the TreeList's bytes
// per item beyond its texts (the caller data size is set as the program
// sets it; an item's area is made only when asked for, which this benchmark
// never does, so it costs nothing here).
//
// On the largest tree the program's finder (which keeps every row's name
// and attributes as the survey adds them) then finds the last match of the
// tree from its first row, applies a filter that shows every tenth file
// under its ancestors and clears it again; each time is printed beside the
// time the insertions took. Hidden and greyed state costs no byte: it is
// two bits of an item's state.
//
//   treelist_bench [max-items]        (default 1000000; the tree-view stops at 100000)
#include "BenchClock.h"
#include "BenchMemory.h"
#include "RowFinder.h"
#include "TreeList.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kChildrenPerDirectory = 50;
constexpr int kSubdirectoriesPerDirectory = 10;
constexpr int kPageDowns = 50;
constexpr int kCallerData = 256;         // what the application gives every item
constexpr size_t kTreeViewLimit = 100000;

enum Phase { kInsert, kExpand, kPageDown, kDelete, kPhases };
const char* const kPhaseNames[kPhases] = {"insert", "expand", "page-down", "delete"};

// Committed private memory of the process.
size_t CommittedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* p = nullptr; ::VirtualQuery(p, &info, sizeof(info)) == sizeof(info);
         p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;
    }
    return total;
}

struct Result {
    size_t items = 0;
    double seconds[kPhases] = {};
    size_t textBytes = 0;       // (length + 1) * 2 per item
    size_t textHeapBytes = 0;   // what the heap takes for blocks of those sizes
    size_t heapBytes = 0;       // heap growth while the tree stood
    size_t committedBytes = 0;  // committed private memory growth while the tree stood
    std::vector<size_t> textSizes;
};

// What the heap takes for one block per text, each of its size.
size_t HeapBytesForBlocks(const std::vector<size_t>& sizes) {
    std::vector<void*> blocks;
    blocks.reserve(sizes.size());
    const size_t before = HeapBytesInUse();
    for (size_t size : sizes) blocks.push_back(std::malloc(size));
    const size_t after = HeapBytesInUse();
    for (void* block : blocks) std::free(block);
    return after - before;
}

// Builds the survey-shaped tree in one window through the tree-view
// messages that both controls answer.
class Run {
public:
    Run(HWND window, size_t directories, CRowFinder* finder)
        : m_window(window), m_directories(directories), m_finder(finder) {}

    void Build(Result& r) {
        const HTREEITEM root = Insert(TVI_ROOT, L"C:\\survey", r);
        Fill(root, 0, r);
    }

private:
    HTREEITEM Insert(HTREEITEM parent, const wchar_t* text, Result& r) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(text);
        const double start = Now();
        const auto item = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(m_window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        r.seconds[kInsert] += Now() - start;
        if (!item) {
            std::fprintf(stderr, "insertion failed after %zu items\n", r.items);
            std::exit(1);
        }
        ++r.items;
        if (m_finder) {
            // What the survey would give the finder for this row, outside the timed insertion.
            Survey::SurveyRow row;
            row.cells[0] = text;
            row.directory = text[0] == L'd';
            row.attributes = row.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            m_finder->AddRow(item, row);
        }
        r.textBytes += (std::wcslen(text) + 1) * sizeof(wchar_t);
        r.textSizes.push_back((std::wcslen(text) + 1) * sizeof(wchar_t));
        return item;
    }

    // Directory d (heap-numbered: its subdirectories are d*k+1 .. d*k+k)
    // gets its 50 entries; a subdirectory is filled as soon as it is
    // inserted; the directory is expanded after all its entries.
    void Fill(HTREEITEM directory, size_t d, Result& r) {
        wchar_t name[32];
        for (int c = 0; c < kChildrenPerDirectory; ++c) {
            const size_t sub = d * kSubdirectoriesPerDirectory + 1 + c;
            const bool isDirectory = c < kSubdirectoriesPerDirectory && sub < m_directories;
            std::swprintf(name, 32, isDirectory ? L"dir_%07zu" : L"file_%07zu.dat", r.items);
            const HTREEITEM child = Insert(directory, name, r);
            if (isDirectory) Fill(child, sub, r);
        }
        const double start = Now();
        ::SendMessageW(m_window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(directory));
        r.seconds[kExpand] += Now() - start;
    }

    HWND m_window;
    size_t m_directories;
    CRowFinder* m_finder;
};

// Seconds of finding and filtering on the tree just built.
struct FindTimes {
    double findLast = 0;
    double filter = 0;
    double clear = 0;
    size_t filterMatches = 0;
    bool foundLast = false;
};

FindTimes MeasureFinding(HWND window, CRowFinder& finder) {
    FindTimes t;
    // The last row of the tree in its order: its name is its own match.
    HTREEITEM last = reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (HTREEITEM child; (child = reinterpret_cast<HTREEITEM>(::SendMessageW(window, TVM_GETNEXTITEM, TLGN_LASTCHILD,
                                                                             reinterpret_cast<LPARAM>(last))));)
        last = child;
    wchar_t name[64] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = last;
    tv.pszText = name;
    tv.cchTextMax = 64;
    ::SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    RowQuery lastOnly;
    lastOnly.name = CNamePattern(name, false, true);
    bool wrapped = false;
    double start = Now();
    t.foundLast = finder.Find(window, nullptr, false, lastOnly, &wrapped) == last;
    t.findLast = Now() - start;

    RowQuery everyTenth;
    everyTenth.name = CNamePattern(L"file_*7.dat", false, false);
    start = Now();
    t.filterMatches = finder.ApplyFilter(window, everyTenth);
    t.filter = Now() - start;
    start = Now();
    finder.ClearFilter(window);
    t.clear = Now() - start;
    return t;
}

Result Measure(HWND parent, LPCWSTR className, size_t items, bool treeList, FindTimes* finding = nullptr) {
    Result r;
    r.textSizes.reserve(items + kChildrenPerDirectory);
    const size_t heapBefore = HeapBytesInUse();
    const size_t committedBefore = CommittedPrivateBytes();
    HWND window = ::CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                                                            TVS_LINESATROOT | TVS_FULLROWSELECT,
                                    0, 0, 600, 400, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (treeList) ::SendMessageW(window, TLM_SETEXTRASIZE, 0, kCallerData);
    CRowFinder finder;
    Run(window, (items - 1 + kChildrenPerDirectory - 1) / kChildrenPerDirectory, finding ? &finder : nullptr).Build(r);
    r.heapBytes = HeapBytesInUse() - heapBefore;
    r.committedBytes = CommittedPrivateBytes() - committedBefore;
    if (finding) *finding = MeasureFinding(window, finder);

    double start = Now();
    for (int k = 0; k < kPageDowns; ++k) ::SendMessageW(window, WM_VSCROLL, SB_PAGEDOWN, 0);
    r.seconds[kPageDown] = Now() - start;
    start = Now();
    ::SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    r.seconds[kDelete] = Now() - start;
    ::DestroyWindow(window);
    r.textHeapBytes = HeapBytesForBlocks(r.textSizes);
    return r;
}

double BytesPerItem(const Result& r, size_t bytes, size_t textBytes) {
    const double beyond = static_cast<double>(bytes) - static_cast<double>(textBytes);
    return beyond / static_cast<double>(r.items);
}

// Seconds for `count` top-level insertions into a control on the screen,
// each changing the scroll range, as a caller filling a visible list does.
double VisibleInsertions(LPCWSTR className, int count) {
    HWND frame = ::CreateWindowExW(0, L"STATIC", L"visible", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                   nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    HWND window = ::CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES,
                                    0, 0, 600, 400, frame, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::UpdateWindow(frame);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(L"row");
    const double start = Now();
    for (int k = 0; k < count; ++k) ::SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    ::UpdateWindow(frame);
    const double seconds = Now() - start;
    ::DestroyWindow(frame);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t maxItems = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);

    std::printf("Shape: a root, directories of %d entries (%d of them directories while the count lasts),\n"
                "inserted last under collapsed parents, each directory expanded after its entries.\n"
                "%d page-downs, then TVM_DELETEITEM(TVI_ROOT). TreeList items carry %d bytes of caller data.\n\n",
                kChildrenPerDirectory, kSubdirectoriesPerDirectory, kPageDowns, kCallerData);
    std::printf("%9s %-10s %12s %12s %9s %12s\n", "items", "phase", "TreeList s", "tree-view s", "ratio",
                "TreeList us/item");
    // A small pass of each control first, so that no measured phase pays
    // for the process's first window, scroll bar or font.
    Measure(parent, WC_TREELISTW, 1000, true);
    Measure(parent, WC_TREEVIEWW, 1000, false);
    std::vector<Result> results;
    for (size_t target : {size_t{10000}, size_t{100000}, size_t{1000000}}) {
        if (target > maxItems) break;
        const Result list = Measure(parent, WC_TREELISTW, target, true);
        Result view;
        const bool compare = target <= kTreeViewLimit;
        if (compare) view = Measure(parent, WC_TREEVIEWW, target, false);
        for (int p = 0; p < kPhases; ++p) {
            char viewText[32] = "-";
            char ratio[32] = "-";
            if (compare) {
                std::snprintf(viewText, sizeof(viewText), "%.4f", view.seconds[p]);
                std::snprintf(ratio, sizeof(ratio), "%.3f", list.seconds[p] / view.seconds[p]);
            }
            std::printf("%9zu %-10s %12.4f %12s %9s %12.3f\n", list.items, kPhaseNames[p], list.seconds[p], viewText,
                        ratio, list.seconds[p] * 1e6 / static_cast<double>(list.items));
        }
        std::printf("%9zu bytes per item beyond texts counted at (length + 1) * 2: "
                    "%.1f (heap in use), %.1f (committed)\n",
                    list.items, BytesPerItem(list, list.heapBytes, list.textBytes),
                    BytesPerItem(list, list.committedBytes, list.textBytes));
        std::printf("%9zu bytes per item beyond texts counted as the heap holds them "
                    "(%.1f bytes per text): %.1f\n\n",
                    list.items, static_cast<double>(list.textHeapBytes) / static_cast<double>(list.items),
                    BytesPerItem(list, list.heapBytes, list.textHeapBytes));
        results.push_back(list);
    }
    if (!results.empty()) {
        // A tree of its own, so that the finder's memory stays out of the figures above.
        FindTimes finding;
        const Result list = Measure(parent, WC_TREELISTW, results.back().items, true, &finding);
        const double insert = list.seconds[kInsert];
        std::printf("%9zu finding the last row from the first: %.4f s (%.3f of the insertions' %.4f s)%s\n",
                    list.items, finding.findLast, finding.findLast / insert, insert,
                    finding.foundLast ? "" : " NOT FOUND");
        std::printf("%9zu a filter showing %zu files under their ancestors: %.4f s (%.3f of the insertions)\n",
                    list.items, finding.filterMatches, finding.filter, finding.filter / insert);
        std::printf("%9zu clearing it: %.4f s (%.3f of the insertions)\n\n", list.items, finding.clear,
                    finding.clear / insert);
    }
    if (results.size() > 1) {
        const Result& small = results.front();
        const Result& large = results.back();
        std::printf("Time per item at %zu items / at %zu items:", large.items, small.items);
        for (int p = 0; p < kPhases; ++p) {
            std::printf(" %s %.2f", kPhaseNames[p],
                        (large.seconds[p] / static_cast<double>(large.items)) /
                            (small.seconds[p] / static_cast<double>(small.items)));
        }
        std::printf("\n");
    }
    constexpr int kVisible = 2000;
    std::printf("%d top-level insertions into a visible control, then its paint: TreeList %.4f s, "
                "tree-view %.4f s\n",
                kVisible, VisibleInsertions(WC_TREELISTW, kVisible), VisibleInsertions(WC_TREEVIEWW, kVisible));
    ::DestroyWindow(parent);
    return 0;
}
