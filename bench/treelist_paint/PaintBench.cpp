// Painting speed of the tree-list against the system tree-view, in one run
// and for the same shape: a tree as a survey makes it (a root, directories
// of 50 entries of which 10 are directories while the count lasts, every
// directory expanded). The tree-list is set up as the application's result
// view: six columns with texts in every cell, grid lines, alternating rows,
// cell selection, "Courier New" and 256 bytes of caller data per item.
//
// A round starts at the top and 50 times pages down and paints the whole
// client area into a memory bitmap (WM_PAINT with the context in wParam).
// The first round paints every page for the first time (texts are
// measured); the best of the next rounds paints pages seen before.
//
//   treelist_paint_bench [max-items]   (default 1000000; the tree-view stops at 100000)
#include "BenchClock.h"
#include "ResultView.h"
#include "TreeList.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cwchar>

namespace {

constexpr int kChildrenPerDirectory = 50;
constexpr int kSubdirectoriesPerDirectory = 10;
constexpr int kPages = 50;
constexpr int kWarmRounds = 3;
constexpr size_t kTreeViewLimit = 100000;
constexpr int kWidth = 1056, kHeight = 640;

// Builds the survey-shaped tree through the tree-view messages both
// controls answer; the tree-list also gets the texts of columns 1 to 5.
class Builder {
public:
    Builder(HWND window, size_t items, bool cells)
        : m_window(window),
          m_directories((items - 1 + kChildrenPerDirectory - 1) / kChildrenPerDirectory),
          m_cells(cells) {}

    size_t Build() {
        Fill(Insert(TVI_ROOT, L"C:\\survey", true), 0);
        return m_items;
    }

private:
    HTREEITEM Insert(HTREEITEM parent, const wchar_t* text, bool directory) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(text);
        const auto item = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(m_window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        if (!item) {
            std::fprintf(stderr, "insertion failed after %zu items\n", m_items);
            std::exit(1);
        }
        ++m_items;
        if (m_cells) SetCells(item, directory);
        return item;
    }

    // The texts a survey row has: short name, two sizes, attributes, EA size.
    void SetCells(HTREEITEM item, bool directory) {
        wchar_t texts[5][40];
        std::swprintf(texts[0], 40, L"F%06zu~1.DAT", m_items % 1000000);
        const size_t size = (m_items * 7919) % 100000000;
        std::swprintf(texts[1], 40, L"%zu,%03zu,%03zu", size / 1000000, size / 1000 % 1000, size % 1000);
        std::swprintf(texts[2], 40, L"%zu,%03zu,%03zu", size / 1000000, (size / 1000 + 4) % 1000, 96);
        std::swprintf(texts[3], 40, directory ? L"----D-----" : L"A---------");
        std::swprintf(texts[4], 40, L"0");
        for (int c = 0; c < 5; ++c) {
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT | TLIF_COLUMN;
            tv.hItem = item;
            tv.pszText = texts[c];
            tv.cChildren = c + 1;
            ::SendMessageW(m_window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        }
    }

    void Fill(HTREEITEM directory, size_t d) {
        wchar_t name[32];
        for (int c = 0; c < kChildrenPerDirectory; ++c) {
            const size_t sub = d * kSubdirectoriesPerDirectory + 1 + c;
            const bool isDirectory = c < kSubdirectoriesPerDirectory && sub < m_directories;
            std::swprintf(name, 32, isDirectory ? L"dir_%07zu" : L"file_%07zu.dat", m_items);
            const HTREEITEM child = Insert(directory, name, isDirectory);
            if (isDirectory) Fill(child, sub);
        }
        ::SendMessageW(m_window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(directory));
    }

    HWND m_window;
    size_t m_directories;
    bool m_cells;
    size_t m_items = 0;
};

// A memory bitmap of the window's client size.
class Canvas {
public:
    explicit Canvas(HWND window) {
        RECT client;
        ::GetClientRect(window, &client);
        m_width = client.right;
        m_height = client.bottom;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc = ::CreateCompatibleDC(nullptr);
        m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = ::SelectObject(m_dc, m_bitmap);
    }
    ~Canvas() {
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    void Clear(COLORREF color) const {
        const RECT all = {0, 0, m_width, m_height};
        ::SetBkColor(m_dc, color);
        ::ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        ::GdiFlush();
    }
    // Pixels that no longer have `color`.
    size_t Changed(COLORREF color) const {
        ::GdiFlush();
        const uint32_t value = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
        size_t changed = 0;
        for (int k = 0; k < m_width * m_height; ++k) changed += (m_bits[k] & 0xFFFFFF) != value ? 1 : 0;
        return changed;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

struct Result {
    size_t items = 0;
    UINT paintMessage = 0;
    int pageRows = 0;
    double coldPage = 0;    // ms per page, first round (page down + paint)
    double warmPage = 0;    // ms per page, best later round (page down + paint)
    double warmPaint = 0;   // ms per page, best later round, the paint alone
};

// One round: from the top, 50 times page down and paint.
void Round(HWND window, const Canvas& canvas, UINT paintMessage, double& total, double& paintOnly) {
    ::SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
    total = paintOnly = 0;
    for (int p = 0; p < kPages; ++p) {
        const double start = Now();
        ::SendMessageW(window, WM_VSCROLL, SB_PAGEDOWN, 0);
        const double painted = Now();
        ::SendMessageW(window, paintMessage, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        ::GdiFlush();
        const double end = Now();
        total += end - start;
        paintOnly += end - painted;
    }
}

// WM_PAINT with a context when the control honours it, else WM_PRINTCLIENT.
UINT PaintMessageOf(HWND window, const Canvas& canvas) {
    constexpr COLORREF kMarker = RGB(255, 0, 255);
    canvas.Clear(kMarker);
    ::SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    return canvas.Changed(kMarker) > 0 ? WM_PAINT : WM_PRINTCLIENT;
}

Result Measure(HWND parent, bool treeList, size_t items, HFONT font) {
    const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    HWND window = ::CreateWindowExW(0, treeList ? WC_TREELISTW : WC_TREEVIEWW, L"", style, 0, 0, kWidth, kHeight,
                                    parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (treeList) {
        SetUpResultView(window);
    }
    Result r;
    r.items = Builder(window, items, treeList).Build();
    r.pageRows = static_cast<int>(::SendMessageW(window, TVM_GETVISIBLECOUNT, 0, 0));

    const Canvas canvas(window);
    const UINT paint = PaintMessageOf(window, canvas);
    r.paintMessage = paint;
    double total = 0, paintOnly = 0;
    Round(window, canvas, paint, total, paintOnly);
    r.coldPage = total * 1000 / kPages;
    r.warmPage = r.warmPaint = 1e9;
    for (int k = 0; k < kWarmRounds; ++k) {
        Round(window, canvas, paint, total, paintOnly);
        r.warmPage = std::min(r.warmPage, total * 1000 / kPages);
        r.warmPaint = std::min(r.warmPaint, paintOnly * 1000 / kPages);
    }
    ::DestroyWindow(window);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t maxItems = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, kWidth + 40, kHeight + 60,
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    HFONT font = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Courier New");

    std::printf("Shape: a root, directories of %d entries (%d of them directories while the count lasts),\n"
                "all expanded. Client area %d x %d. A round: from the top, %d x (page down, paint the\n"
                "client area into a memory bitmap). TreeList: six columns with texts, grid, alternating rows.\n"
                "cold = first round (pages painted for the first time), warm = best of %d later rounds.\n\n",
                kChildrenPerDirectory, kSubdirectoriesPerDirectory, kWidth, kHeight, kPages, kWarmRounds);
    std::printf("%9s %5s | %13s %13s %13s | %13s %13s %13s | %7s\n", "items", "rows", "TL cold ms/pg",
                "TL warm ms/pg", "TL paint ms", "TV cold ms/pg", "TV warm ms/pg", "TV paint ms", "TL/TV");
    Result first;
    for (size_t target : {size_t{10000}, size_t{100000}, size_t{1000000}}) {
        if (target > maxItems) break;
        const Result list = Measure(parent, true, target, font);
        if (first.items == 0) first = list;
        std::printf("%9zu %5d | %13.3f %13.3f %13.3f |", list.items, list.pageRows, list.coldPage, list.warmPage,
                    list.warmPaint);
        if (target <= kTreeViewLimit) {
            const Result view = Measure(parent, false, target, font);
            const char* how = view.paintMessage == WM_PAINT ? "" : " (tree-view: WM_PRINTCLIENT)";
            std::printf(" %13.3f %13.3f %13.3f | %7.2f%s\n", view.coldPage, view.warmPage, view.warmPaint,
                        list.warmPage / view.warmPage, how);
        } else {
            std::printf(" %13s %13s %13s | %7s\n", "-", "-", "-", "-");
        }
        if (list.items != first.items) {
            std::printf("%9s time per page against %zu items: cold %.2f, warm %.2f\n", "", first.items,
                        list.coldPage / first.coldPage, list.warmPage / first.warmPage);
        }
    }
    ::DestroyWindow(parent);
    ::DeleteObject(font);
    return 0;
}
