// Sorting the result view by a click on a column's header, checked against
// the sizes and names the test reads from the file system itself.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"

using namespace apptest;

namespace {

std::vector<std::wstring> Names(HWND view, HTREEITEM parent) {
    std::vector<std::wstring> names;
    for (HTREEITEM item : Children(view, parent)) names.push_back(CellText(view, item, 0));
    return names;
}

HWND HeaderOf(HWND view) { return ::FindWindowExW(view, nullptr, WC_HEADERW, nullptr); }

// A left click in the middle of the header of column c.
void ClickHeader(HWND view, int c) {
    const HWND header = HeaderOf(view);
    RECT r{};
    ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(header, WM_LBUTTONUP, 0, at);
}

int SortMarks(HWND view, int c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    ::SendMessageW(HeaderOf(view), HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
    return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
}

// The entries of a folder as the file system lists them: name and size
// (-1 for a folder).
struct Entry {
    std::wstring name;
    long long size;
};

std::vector<Entry> Listing(const std::wstring& folder) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({name, folder ? -1 : (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}

// The names of entries ordered by size, equal sizes in the order `listed`.
std::vector<std::wstring> BySize(std::vector<Entry> entries, const std::vector<std::wstring>& listed, bool descending) {
    auto place = [&](const Entry& e) { return std::find(listed.begin(), listed.end(), e.name) - listed.begin(); };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.size != b.size) return descending ? a.size > b.size : a.size < b.size;
        return place(a) < place(b);
    });
    std::vector<std::wstring> names;
    for (const Entry& e : entries) names.push_back(e.name);
    return names;
}

}  // namespace

// Sizes sort by their bytes ("999 bytes" before "1.07 KB", folders, with no
// size, first), a second click reverses, a third gives back the listing
// order; names ignore case. The selection and the expansion stay, and the
// header shows the direction.
TEST(Sorting, AHeaderClickSortsEveryFolderByItsColumnAndThreeClicksGiveTheListingBack) {
    TempTree tree(TempFolder(L"ostrevin-sorting"));
    tree.File(L"\\b.txt", 999);
    tree.File(L"\\a.txt", 1100);
    tree.File(L"\\C.txt", 5);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\z", 50);
    tree.File(L"\\sub\\Y", 2000);
    tree.File(L"\\sub\\x", 50);
    tree.Dir(L"\\Dir2");
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, tree.root());
        const HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        ASSERT_TRUE(root);
        HTREEITEM sub = nullptr;
        for (HTREEITEM item : Children(view, root))
            if (CellText(view, item, 0) == L"sub") sub = item;
        ASSERT_TRUE(sub);
        const std::vector<std::wstring> listedTop = Names(view, root);
        const std::vector<std::wstring> listedSub = Names(view, sub);
        const HTREEITEM selected = Children(view, root).back();
        ::SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(selected));

        ClickHeader(view, 2);
        EXPECT_EQ(Names(view, root), BySize(Listing(tree.root()), listedTop, false));
        EXPECT_EQ(Names(view, sub), BySize(Listing(tree.root() + L"\\sub"), listedSub, false));
        EXPECT_EQ(SortMarks(view, 2), HDF_SORTUP);

        ClickHeader(view, 2);
        EXPECT_EQ(Names(view, root), BySize(Listing(tree.root()), listedTop, true));
        EXPECT_EQ(Names(view, sub), BySize(Listing(tree.root() + L"\\sub"), listedSub, true));
        EXPECT_EQ(SortMarks(view, 2), HDF_SORTDOWN);

        ClickHeader(view, 2);
        EXPECT_EQ(Names(view, root), listedTop);
        EXPECT_EQ(Names(view, sub), listedSub);
        EXPECT_EQ(SortMarks(view, 2), 0);

        ClickHeader(view, 0);
        EXPECT_EQ(Names(view, root), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"C.txt", L"Dir2", L"sub"}));
        EXPECT_EQ(Names(view, sub), (std::vector<std::wstring>{L"x", L"Y", L"z"}));
        EXPECT_EQ(SortMarks(view, 0), HDF_SORTUP);
        EXPECT_EQ(SortMarks(view, 2), 0);

        EXPECT_EQ(NextItem(view, TVI_ROOT, TVGN_CARET), selected);
        EXPECT_TRUE(IsExpanded(view, root));
        EXPECT_TRUE(IsExpanded(view, sub));
    });
}

// "Folders first" in the header's menu puts folders before files in any
// order; "Listing order" gives the listing back. A new survey keeps the
// chosen order.
TEST(Sorting, FoldersFirstFromTheHeadersMenuAndANewSurveyKeepsTheOrder) {
    TempTree tree(TempFolder(L"ostrevin-folders-first"));
    tree.File(L"\\a", 3);
    tree.Dir(L"\\m");
    tree.File(L"\\z", 1);
    tree.Dir(L"\\b");
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const auto pick = [&](int n) {
            // n arrows down reach the n-th entry.
            for (int i = 0; i < n; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_DOWN, 0);
            ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
            ::SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(HeaderOf(view)), MAKELPARAM(-1, -1));
        };
        RunQuery(hwnd, tree.root());
        HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        const std::vector<std::wstring> listed = Names(view, root);

        // The folders in their listing order, the files by size, largest first.
        std::vector<std::wstring> folders;
        for (const std::wstring& name : listed)
            if (name == L"m" || name == L"b") folders.push_back(name);
        std::vector<std::wstring> filesThenFolders = {L"a", L"z"};
        filesThenFolders.insert(filesThenFolders.end(), folders.begin(), folders.end());
        std::vector<std::wstring> foldersThenFiles = folders;
        foldersThenFiles.insert(foldersThenFiles.end(), {L"a", L"z"});

        ClickHeader(view, 2);  // sizes; folders have none and come first anyway
        ClickHeader(view, 2);  // reversed: files first
        EXPECT_EQ(Names(view, root), filesThenFolders);
        pick(2);  // "Folders first"
        EXPECT_EQ(Names(view, root), foldersThenFiles);

        RunQuery(hwnd, tree.root());
        root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        EXPECT_EQ(Names(view, root), foldersThenFiles);
        EXPECT_EQ(SortMarks(view, 2), HDF_SORTDOWN);

        pick(1);  // "Listing order"
        EXPECT_EQ(Names(view, root), listed);
        EXPECT_EQ(SortMarks(view, 2), 0);

        // A right click on the header itself brings up the same menu.
        const HWND header = HeaderOf(view);
        const auto rightClick = [header] {
            ::SendMessageW(header, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 5));
            ::SendMessageW(header, WM_RBUTTONUP, 0, MAKELPARAM(10, 5));
        };
        // (The columns to choose follow; ColumnsTests.cpp drives them.)
        std::vector<std::wstring> menu = MenuOpenedBy(rightClick);
        menu.resize(std::min<size_t>(menu.size(), 3));
        EXPECT_EQ(menu, (std::vector<std::wstring>{L"Listing order", L"Folders first", L"-"}));
    });
}
