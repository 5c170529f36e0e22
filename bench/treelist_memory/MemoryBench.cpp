// Memory and time per row of a TreeList set up as the program's result view
// (six columns, its extended styles, 256 bytes of caller data per item)
// receiving survey-shaped rows: a name of 25 characters and the five cell
// texts a survey writes (a short name, the size twice, the attribute text
// and the extended-attribute text), in directories of 100 entries, each
// directory expanded after its entries. The rows go in as the survey sends
// them (a direct call of the window procedure, drawing paused); then the
// view scrolls to the last row and is drawn; then it scrolls through every
// row from the top, a page at a time with each page drawn, and every column
// is sized to its content (as a double click on its divider does), which
// reads every cell; and everything is deleted.
//
// Prints private bytes per row (and what the heaps hold), seconds per
// phase, the memory kept after the deletion, and where the bytes of the
// rows go, walked in the control's own records.
//
// With a number of callback columns, the view also shows that many
// TLCF_CALLBACKTEXT columns (as the program's columns of the record are),
// whose texts the parent gives as they are drawn: they must add nothing
// per row.
//
//   treelist_memory_bench [rows [callback columns]]   (default 1000000, 0)
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchClock.h"
#include "BenchMemory.h"
#include "Formatting.h"
#include "ResultView.h"
#include "TreeList.h"
#ifndef MEMORY_BENCH_NO_SPLIT
#include "Tables.h"
#include "TreeListState.h"
#endif

namespace {

constexpr size_t kEntriesPerDirectory = 100;

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

double MB(double bytes) { return bytes / 1048576.0; }

class Rows {
public:
    explicit Rows(HWND tree)
        : m_tree(tree), m_proc(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(tree, GWLP_WNDPROC))) {}

    HTREEITEM Insert(HTREEITEM parent, const wchar_t* name) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(name);
        return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    void SetColumn(HTREEITEM item, int column, const wchar_t* text) {
        TVITEMW cell{};
        cell.mask = TVIF_TEXT | TLIF_COLUMN;
        cell.hItem = item;
        cell.pszText = const_cast<wchar_t*>(text);
        cell.cchTextMax = 256;
        cell.cChildren = column;
        Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
    }
    // One entry as the survey writes it: the row, its short name, then
    // columns 5, 2, 3 and 4.
    HTREEITEM Entry(HTREEITEM parent, size_t k, bool directory) {
        wchar_t name[40];
        wchar_t shortName[16];
        std::swprintf(name, 40, directory ? L"directory_number_%08zu" : L"document_%07zu_final.dat", k);
        std::swprintf(shortName, 16, directory ? L"D%07zu" : L"D%07zu.DAT", k % 10000000);
        const HTREEITEM item = Insert(parent, name);
        if (!item) return nullptr;
        SetColumn(item, 1, shortName);
        std::wstring size;
        if (directory) {
            size = L" - ";
        } else {
            m_seed = m_seed * 1103515245u + 12345u;
            Survey::AppendSizeText(size, static_cast<long long>((m_seed >> 8) % 50000000));
        }
        SetColumn(item, 5, L"EaInformationLength=0(0x0)");
        SetColumn(item, 2, size.c_str());
        SetColumn(item, 3, size.c_str());
        SetColumn(item, 4, directory ? L"FA=16(0x10): \n Directory" : L"FA=32(0x20): \n Archive");
        return item;
    }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return m_proc(m_tree, message, wParam, lParam); }

private:
    HWND m_tree;
    WNDPROC m_proc;
    unsigned m_seed = 1;
};

#ifndef MEMORY_BENCH_NO_SPLIT
// Where the bytes of the rows are, walked in the control's records: what
// each kind of record takes of the pools and the arena (a shared text's
// bytes spread over the cells that show it), and the table chunks that
// hold live slots (a chunk is allocated whole).
void PrintSplit(HWND tree, size_t rows) {
    const TreeListState& s = *StateOf(tree);
    auto slotBytes = [](size_t bytes) { return bytes <= 128 ? (bytes + kArenaStep - 1) / kArenaStep * kArenaStep : bytes; };
    double itemTexts = 0, cells = 0, cellTexts = 0, shared = 0;
    size_t compact = 0, full = 0;
    uint32_t highest = 0;
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
        const TreeListItem* item = ItemOf(s, n);
        if (!item) continue;
        highest = n;
        if (item->Text) itemTexts += static_cast<double>(slotBytes((item->TextLength + 2) * sizeof(WCHAR)));
        for (uint32_t c = 1; c < s.ColumnCount; ++c) {
            const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
            if (const TreeListSharedText* text = slot.Shared()) {
                ++compact;
                shared += static_cast<double>(slotBytes(offsetof(TreeListSharedText, Text) +
                                                        (text->Length + 1) * sizeof(WCHAR))) /
                          static_cast<double>(text->Refs);
            } else if (const TreeListSubItem* cell = slot.Record()) {
                ++full;
                cells += static_cast<double>(slotBytes(sizeof(TreeListSubItem)));
                if (cell->Text) cellTexts += static_cast<double>(slotBytes((cell->TextLength + 2) * sizeof(WCHAR)));
            }
        }
    }
    const double items = static_cast<double>(s.ItemCount) * static_cast<double>(s.ItemPool.SlotSize);
    auto chunked = [](uint64_t slots, size_t bytes) {
        return static_cast<double>((slots + kTableChunkEntries - 1) / kTableChunkEntries * kTableChunkEntries * bytes);
    };
    double tables = chunked(uint64_t{highest} + 1, sizeof(TreeListItem*)) + chunked(s.RowCount, sizeof(uint32_t));
    for (uint32_t c = 1; c < s.ColumnCount; ++c) tables += static_cast<double>(CellTableBytes(s, c));
    const double areas = static_cast<double>(s.CallerAreaPool.BlockBytes);
    const double slack = static_cast<double>(s.ItemPool.BlockBytes) - items + static_cast<double>(s.Arena.BlockBytes) -
                         itemTexts - cells - cellTexts - shared;
    const double cache = s.TextCache.Slots ? double{kTextCacheBuckets} * kTextCacheWays * sizeof(void*) : 0;
    const double r = static_cast<double>(rows);
    std::printf("where the bytes of a row are (walked in the records, %zu-bit layout):\n", sizeof(void*) * 8);
    std::printf("  item record              %7.1f  (pool slot of %zu bytes)\n", items / r, s.ItemPool.SlotSize);
    std::printf("  item text                %7.1f\n", itemTexts / r);
    std::printf("  cell records             %7.1f  (%.2f full records per row of %zu bytes)\n", cells / r,
                static_cast<double>(full) / r, slotBytes(sizeof(TreeListSubItem)));
    std::printf("  cell texts of records    %7.1f\n", cellTexts / r);
    std::printf("  shared cell texts        %7.1f  (%.2f compact cells per row)\n", shared / r,
                static_cast<double>(compact) / r);
    std::printf("  tables                   %7.1f  (item, row and %u cell tables)\n", tables / r, s.ColumnCount - 1);
    std::printf("  caller data areas        %7.1f\n", areas / r);
    std::printf("  unused pool/arena space  %7.1f\n", slack / r);
    std::printf("  text cache               %7.1f\n", cache / r);
    std::printf("  sum                      %7.1f\n",
                (items + itemTexts + cells + cellTexts + shared + tables + areas + slack + cache) / r);
}
#endif

// Scrolls from the top to the bottom a page at a time, drawing each page.
size_t ScrollThroughEveryRow(HWND tree) {
    ::SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
    size_t pages = 0;
    for (LRESULT top = -1; top != ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0); ++pages) {
        top = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
        ::RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ::SendMessageW(tree, WM_VSCROLL, SB_PAGEDOWN, 0);
    }
    return pages;
}

// Sizes every column to its content, as a double click on its divider does.
void FitEveryColumn(HWND tree) {
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(tree, TLM_GETHEADERWINDOW, 0, 0));
    const auto columns = static_cast<int>(::SendMessageW(tree, TLM_GETCOLTOTAL, 0, 0));
    for (int c = 0; c < columns; ++c) {
        NMHEADERW nm{};
        nm.hdr.hwndFrom = header;
        nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(header));
        nm.hdr.code = HDN_DIVIDERDBLCLICKW;
        nm.iItem = c;
        ::SendMessageW(tree, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
}

// The parent's answer to a callback column's text: a time as the
// program's columns show one.
WNDPROC g_parentProc = nullptr;
LRESULT CALLBACK AnswerTexts(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TVN_GETDISPINFOW) {
        TVITEMW& item = reinterpret_cast<NMTVDISPINFOW*>(lParam)->item;
        if ((item.mask & TVIF_TEXT) && item.pszText && item.cchTextMax > 0)
            ::lstrcpynW(item.pszText, L"2026-12-16 18:07:21", item.cchTextMax);
        return 0;
    }
    return ::CallWindowProcW(g_parentProc, window, message, wParam, lParam);
}

void AddCallbackColumns(HWND tree, HWND parent, int count) {
    if (count <= 0) return;
    g_parentProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerTexts)));
    for (int c = 0; c < count; ++c) {
        TLCOLINFOW info{};
        info.mask = TLCI_FORMAT | TLCI_WIDTH | TLCI_TEXT;
        info.fmt = TLCF_CALLBACKTEXT;
        info.cx = 140;
        info.pszText = const_cast<LPWSTR>(L"Callback");
        ::SendMessageW(tree, TLM_ADDCOLUMNW, 1000, reinterpret_cast<LPARAM>(&info));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 600, nullptr, nullptr,
                                    nullptr, nullptr);
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    const size_t privateBefore = PrivateBytes();
    const size_t heapBefore = HeapBytesInUse();
    HWND tree = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREELISTW, L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                      TVS_LINESATROOT | TVS_FULLROWSELECT,
                                  0, 0, 1000, 600, parent, reinterpret_cast<HMENU>(1004), nullptr, nullptr);
    SetUpResultView(tree);
    const int callbackColumns = argc > 2 ? std::atoi(argv[2]) : 0;
    AddCallbackColumns(tree, parent, callbackColumns);
    ::ShowWindow(parent, SW_SHOWNOACTIVATE);
    ::UpdateWindow(parent);

    Rows rows(tree);
    size_t count = 0;
    bool failed = false;
    rows.Send(WM_SETREDRAW, FALSE, 0);
    double start = Now();
    const HTREEITEM root = rows.Insert(TVI_ROOT, L"C:\\survey");
    ++count;
    for (size_t d = 0; count < wanted && !failed; ++d) {
        const HTREEITEM directory = rows.Entry(root, count, true);
        if (!directory) break;
        ++count;
        for (size_t k = 1; k < kEntriesPerDirectory && count < wanted; ++k) {
            if (!rows.Entry(directory, count, false)) {
                failed = true;
                break;
            }
            ++count;
        }
        rows.Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(directory));
    }
    rows.Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    const double insertSeconds = Now() - start;
    rows.Send(WM_SETREDRAW, TRUE, 0);
    const size_t held = static_cast<size_t>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0));
    if (failed) std::printf("insertion failed after %zu rows\n", held);
    const size_t privateFilled = PrivateBytes();
    const size_t heapFilled = HeapBytesInUse();

    // The last row: scrolled to and drawn (painting reads the cells of the rows shown).
    start = Now();
    const auto last = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_LASTVISIBLE, 0);
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, last);
    ::RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const double scrollSeconds = Now() - start;
    const auto pageRows = ::SendMessageW(tree, TLM_GETPAGEROWS, 0, 0);
    LRESULT shown = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
    bool lastShown = false;
    for (LRESULT k = 0; shown && k < pageRows; ++k) {
        lastShown = lastShown || shown == last;
        shown = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, shown);
    }

    std::printf("%zu rows (%zu-bit, %d callback columns), %zu private bytes per row (%.1f MB), heaps %.1f bytes "
                "per row\n",
                held, sizeof(void*) * 8, callbackColumns, (privateFilled - privateBefore) / (held ? held : 1),
                MB(static_cast<double>(privateFilled - privateBefore)),
                static_cast<double>(heapFilled - heapBefore) / static_cast<double>(held ? held : 1));
    std::printf("insert %.2f s (%.2f us per row); scroll to the last row and draw %.3f s (last row %s shown)\n",
                insertSeconds, insertSeconds * 1e6 / static_cast<double>(held ? held : 1), scrollSeconds,
                lastShown ? "is" : "is NOT");

    // Every row drawn and every column fitted: the cells are read, and the
    // memory per row must not grow for it.
    start = Now();
    const size_t pages = ScrollThroughEveryRow(tree);
    const double pagesSeconds = Now() - start;
    start = Now();
    FitEveryColumn(tree);
    const double fitSeconds = Now() - start;
    const size_t privateRead = PrivateBytes();
    const size_t heapRead = HeapBytesInUse();
    const double rowsRead = static_cast<double>(held ? held : 1);
    const double filledPerRow = static_cast<double>(privateFilled - privateBefore) / rowsRead;
    const double readPerRow = static_cast<double>(privateRead - privateBefore) / rowsRead;
    std::printf("scroll through every row (%zu pages drawn, %.2f s) and auto-size every column (%.2f s): "
                "%.0f private bytes per row (%+.1f%%), heaps %.1f bytes per row\n",
                pages, pagesSeconds, fitSeconds, readPerRow, (readPerRow - filledPerRow) * 100.0 / filledPerRow,
                static_cast<double>(heapRead - heapBefore) / rowsRead);
#ifndef MEMORY_BENCH_NO_SPLIT
    PrintSplit(tree, held);
#endif

    start = Now();
    ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    const double deleteSeconds = Now() - start;
    ::UpdateWindow(tree);
    const size_t privateEmptied = PrivateBytes();
    std::printf("delete %.2f s; %zu rows left; kept after deleting all rows: %+.1f MB private (heaps %+.1f MB)\n",
                deleteSeconds, static_cast<size_t>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0)),
                MB(static_cast<double>(privateEmptied) - static_cast<double>(privateBefore)),
                MB(static_cast<double>(HeapBytesInUse()) - static_cast<double>(heapBefore)));
    ::DestroyWindow(tree);
    std::printf("after destroying the control: %+.1f MB private\n",
                MB(static_cast<double>(PrivateBytes()) - static_cast<double>(privateBefore)));
    ::DestroyWindow(parent);
    return failed ? 1 : 0;
}
