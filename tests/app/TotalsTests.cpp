// Directory totals in the result view, checked against sums the test makes
// from its own listing of a real tree, and sorting by them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "DirectoryTotals.h"
#include "Formatting.h"

using namespace apptest;

namespace {

long long SizeOf(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring HeaderText(HWND view, int column) {
    wchar_t text[64] = {};
    TLCOLINFOW info{};
    info.mask = TLCI_TEXT;
    info.pszText = text;
    info.cchTextMax = 64;
    ::SendMessageW(view, TLM_GETCOLINFOW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    return text;
}

// Scrolls the view to its right end, as the total columns lie beyond the
// dialog's width, and clicks the header of column c.
void ClickHeader(HWND view, int c) {
    ::SendMessageW(view, WM_HSCROLL, SB_RIGHT, 0);
    const HWND header = ::FindWindowExW(view, nullptr, WC_HEADERW, nullptr);
    RECT r{};
    ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(header, WM_LBUTTONUP, 0, at);
}

}  // namespace

// Every folder's row shows the sums below it (sizes in the size format,
// the counts in decimal), every file its own size with no counts, and every
// row below the surveyed folder its share of its parent's bytes on disk;
// the surveyed folder's row carries the whole tree's totals. A click on
// "Total On Disk" ranks files and folders together by those totals.
TEST(DirectoryTotals, EveryRowShowsTheSumsOfAnIndependentListingAndItsShareOfItsParent) {
    TempTree tree(TempFolder(L"ostrevin-totals"));
    tree.File(L"\\small.txt", 300);
    tree.File(L"\\big.bin", 70000);
    tree.Dir(L"\\empty");
    tree.Dir(L"\\docs");
    tree.File(L"\\docs\\a.doc", 5000);
    tree.File(L"\\docs\\b.doc", 12345);
    tree.Dir(L"\\docs\\old");
    tree.File(L"\\docs\\old\\c.doc", 40000);
    tree.Dir(L"\\media");
    tree.File(L"\\media\\clip.avi", 150000);
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const std::vector<std::wstring> captions = {L"Total Size", L"Total On Disk", L"Files", L"Folders",
                                                    L"% of Parent"};
        for (int c = 0; c < 5; ++c) EXPECT_EQ(HeaderText(view, 6 + c), captions[c]);

        RunQuery(hwnd, tree.root());
        const HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        ASSERT_TRUE(root);
        std::map<HTREEITEM, long long> onDisk;  // every row's total on disk, by the test's sums
        size_t folders = 0;
        // Checks the row of path and every row below it.
        std::function<void(HTREEITEM, const std::wstring&)> check = [&](HTREEITEM item, const std::wstring& path) {
            SCOPED_TRACE(testing::PrintToString(path));
            const bool folder = (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (folder) {
                ++folders;
                const FolderSum sum = SumOf(path);
                onDisk[item] = sum.bytes;
                EXPECT_EQ(CellText(view, item, 6), Survey::FormatSizeText(sum.bytes));
                EXPECT_EQ(CellText(view, item, 7), Survey::FormatSizeText(sum.bytes));
                EXPECT_EQ(CellText(view, item, 8), std::to_wstring(sum.files));
                EXPECT_EQ(CellText(view, item, 9), std::to_wstring(sum.folders));
            } else {
                onDisk[item] = SizeOf(path);
                EXPECT_EQ(CellText(view, item, 6), Survey::FormatSizeText(onDisk[item]));
                EXPECT_EQ(CellText(view, item, 7), Survey::FormatSizeText(onDisk[item]));
                EXPECT_EQ(CellText(view, item, 8), L"");
                EXPECT_EQ(CellText(view, item, 9), L"");
            }
            for (HTREEITEM child : Children(view, item)) check(child, path + L"\\" + CellText(view, child, 0));
            for (HTREEITEM child : Children(view, item)) {
                std::wstring share;
                Survey::AppendShare(share, onDisk[child], onDisk[item]);
                EXPECT_EQ(CellText(view, child, 10), share) << testing::PrintToString(CellText(view, child, 0));
            }
        };
        check(root, tree.root());
        EXPECT_EQ(folders, 5u);
        EXPECT_EQ(CellText(view, root, 10), L"") << "the surveyed folder has no parent to share";
        EXPECT_EQ(CellText(view, root, 6), Survey::FormatSizeText(300 + 70000 + 5000 + 12345 + 40000 + 150000));

        // Descending by total on disk: folders and files ranked together.
        ClickHeader(view, 7);
        ClickHeader(view, 7);
        std::vector<HTREEITEM> expected = Children(view, root);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](HTREEITEM a, HTREEITEM b) { return onDisk[a] > onDisk[b]; });
        std::vector<std::wstring> expectedNames;
        for (HTREEITEM item : expected) expectedNames.push_back(CellText(view, item, 0));
        std::vector<std::wstring> shown;
        for (HTREEITEM item : Children(view, root)) shown.push_back(CellText(view, item, 0));
        EXPECT_EQ(shown, expectedNames);
        EXPECT_EQ(shown, (std::vector<std::wstring>{L"media", L"big.bin", L"docs", L"small.txt", L"empty"}));
    });
}
