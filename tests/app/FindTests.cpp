// The find bar driven by keys and clicks on a surveyed tree: every match in
// the tree's order, wrapping, "Not found", Escape, and the filter with its
// greyed ancestors, its copy of the shown rows and the view given back as
// it was. The expected matches come from the test's own listing of the tree.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"

using namespace apptest;

namespace {

constexpr wchar_t kWrappedToTop[] = L"Passed the end, continued from the top";
constexpr wchar_t kWrappedToBottom[] = L"Passed the top, continued from the bottom";

// One entry of the test's own listing.
struct DiskEntry {
    std::wstring path;
    std::wstring name;
    DWORD attributes;
};

void ListTree(const std::wstring& folder, std::vector<DiskEntry>& out) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        out.push_back({folder + L"\\" + name, name, data.dwFileAttributes});
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ListTree(folder + L"\\" + name, out);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The path of a row: its ancestors' texts and its own, joined.
std::wstring ViewPath(HWND view, HTREEITEM item) {
    const HTREEITEM parent = NextItem(view, item, TVGN_PARENT);
    const std::wstring name = CellText(view, item, 0);
    return parent ? ViewPath(view, parent) + L"\\" + name : name;
}

HTREEITEM ItemAt(HWND view, const std::wstring& path) {
    std::vector<HTREEITEM> stack = Children(view, TVI_ROOT);
    while (!stack.empty()) {
        const HTREEITEM item = stack.back();
        stack.pop_back();
        if (ViewPath(view, item) == path) return item;
        for (HTREEITEM c : Children(view, item)) stack.push_back(c);
    }
    return nullptr;
}

// The paths of every item in the tree's order, shown or not.
std::vector<std::wstring> TreeOrder(HWND view) {
    std::vector<std::wstring> paths;
    for (const ViewRow& row : ViewRows(view)) paths.push_back(row.path);
    return paths;
}

// The paths of the rows the view shows, in order.
std::vector<std::wstring> ShownRows(HWND view) {
    std::vector<std::wstring> paths;
    const auto total = ::SendMessageW(view, TLM_GETROWTOTAL, 0, 0);
    for (LRESULT r = 0; r < total; ++r)
        paths.push_back(ViewPath(view, reinterpret_cast<HTREEITEM>(::SendMessageW(view, TLM_ROWTOITEM, 0, r))));
    return paths;
}

HTREEITEM Caret(HWND view) { return NextItem(view, nullptr, TVGN_CARET); }

// Presses a key on the focused window, with Ctrl and Shift held as the
// thread's key state tells, and lets the dialog handle it as its loop does.
void PressKey(HWND dialog, UINT vk, bool ctrl = false, bool shift = false) {
    BYTE before[256];
    ::GetKeyboardState(before);
    BYTE held[256];
    std::memcpy(held, before, sizeof held);
    if (ctrl) held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    if (shift) held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
    ::SetKeyboardState(held);
    const HWND target = ::GetFocus();
    const LPARAM data = 1 | (static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
    ::PostMessageW(target, WM_KEYDOWN, vk, data);
    ::PostMessageW(target, WM_KEYUP, vk, data | static_cast<LPARAM>(0xC0000000));
    PumpDialog(dialog);
    ::SetKeyboardState(before);
}

// Replaces the text of the focused edit box by typing.
void Type(HWND dialog, const std::wstring& text) {
    const HWND edit = ::GetFocus();
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t ch : text) ::PostMessageW(edit, WM_CHAR, ch, 1);
    PumpDialog(dialog);
}

// A left click in the middle of a control of the dialog.
void Click(HWND dialog, int id) {
    const HWND control = ::GetDlgItem(dialog, id);
    RECT r;
    ::GetClientRect(control, &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(control, WM_LBUTTONUP, 0, at);
    PumpDialog(dialog);
}

// Picks item `index` (separators not counted) of the menu that `open`
// brings up, by Down and Enter on the menu while it is up.
inline int g_menuDowns = 0;
void CALLBACK PickInOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND menuWindow = nullptr;
    while ((menuWindow = ::FindWindowExW(nullptr, menuWindow, L"#32768", nullptr)) != nullptr) {
        if (::IsWindowVisible(menuWindow)) break;
    }
    if (!menuWindow) return;
    ::KillTimer(nullptr, timer);
    for (int i = 0; i < g_menuDowns; ++i) ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
}
void PickFromMenu(const std::function<void()>& open, int index) {
    g_menuDowns = index + 1;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, PickInOpenMenu);
    open();
    ::KillTimer(nullptr, timer);
}

void OpenViewMenu(HWND dialog, HWND view) {
    ::SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1));
}

std::wstring Note(HWND dialog) { return testsupport::WindowText(::GetDlgItem(dialog, IDC_FIND_NOTE)); }

bool RowOnPage(HWND view, HTREEITEM item) {
    return ::SendMessageW(view, TLM_QUERYVISIBILITY, 0, reinterpret_cast<LPARAM>(item)) >= 2;
}

// A tree with names to find at three depths.
void MakeFindTree(TempTree& tree) {
    tree.File(L"\\a.vhdx", 10);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\b.VHDX", 10);
    tree.Dir(L"\\sub\\deep");
    tree.File(L"\\sub\\deep\\c.vhdx", 10);
    tree.File(L"\\sub\\deep\\other.txt", 1);
    tree.File(L"\\z.vhdx.txt", 1);
    tree.Dir(L"\\sub2");
    tree.File(L"\\sub2\\d.vhdx", 1);
    tree.File(L"\\sub2\\ab.vhdx", 1);
}

}  // namespace

TEST(FindBar, EnterFindsEveryMatchInTheTreesOrderAcrossCollapsedFoldersAndWraps) {
    TempTree tree(TempFolder(L"ostrevin-find"));
    MakeFindTree(tree);
    std::vector<DiskEntry> disk;
    ListTree(tree.root(), disk);
    struct Case {
        const wchar_t* pattern;
        bool matchCase, wholeName;
        std::function<bool(const std::wstring& name)> expected;
    };
    auto endsWith = [](const std::wstring& s, const std::wstring& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    const Case cases[] = {
        {L"*.vhdx", false, false, [&](const std::wstring& n) { return endsWith(Upper(n), L".VHDX"); }},
        {L"*.VHDX", true, false, [&](const std::wstring& n) { return endsWith(n, L".VHDX"); }},
        {L"?.vhdx", false, false, [&](const std::wstring& n) { return n.size() == 6 && endsWith(Upper(n), L".VHDX"); }},
        {L"vhdx", false, false, [](const std::wstring& n) { return Upper(n).find(L"VHDX") != std::wstring::npos; }},
        {L"A.VHDX", false, true, [](const std::wstring& n) { return Upper(n) == L"A.VHDX"; }},
        {L"deep", true, true, [](const std::wstring& n) { return n == L"deep"; }},
    };
    testsupport::DialogCatcher catcher;
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const HWND findText = ::GetDlgItem(hwnd, IDC_FIND_TEXT);
        RunQuery(hwnd, tree.root());
        ASSERT_FALSE(::IsWindowVisible(findText));
        ::SetFocus(view);
        PressKey(hwnd, 'F', true);
        ASSERT_TRUE(::IsWindowVisible(findText));
        ASSERT_EQ(::GetFocus(), findText);
        RECT barRect, viewRect;
        ::GetWindowRect(findText, &barRect);
        ::GetWindowRect(view, &viewRect);
        EXPECT_GE(viewRect.top, barRect.bottom) << "the bar lies above the view";

        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.pattern)));
            std::vector<std::wstring> expected;
            for (const std::wstring& path : TreeOrder(view)) {
                for (const DiskEntry& e : disk)
                    if (e.path == path && c.expected(e.name)) expected.push_back(path);
            }
            ASSERT_FALSE(expected.empty());
            // The folders are collapsed: the matches inside must be opened up.
            for (const wchar_t* folder : {L"\\sub", L"\\sub\\deep", L"\\sub2"})
                ::SendMessageW(view, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(ItemAt(view, tree.root() + folder)));
            ::SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(NextItem(view, TVI_ROOT, TVGN_CHILD)));
            if ((::IsDlgButtonChecked(hwnd, IDC_FIND_MATCHCASE) == BST_CHECKED) != c.matchCase)
                Click(hwnd, IDC_FIND_MATCHCASE);
            if ((::IsDlgButtonChecked(hwnd, IDC_FIND_WHOLENAME) == BST_CHECKED) != c.wholeName)
                Click(hwnd, IDC_FIND_WHOLENAME);
            ::SetFocus(findText);
            Type(hwnd, c.pattern);

            std::vector<std::wstring> found;
            for (size_t k = 0; k < expected.size(); ++k) {
                PressKey(hwnd, VK_RETURN);
                found.push_back(ViewPath(view, Caret(view)));
                EXPECT_TRUE(RowOnPage(view, Caret(view))) << found.back();
                EXPECT_EQ(Note(hwnd), L"");
                EXPECT_EQ(::GetFocus(), findText);
            }
            EXPECT_EQ(found, expected);
            // Once more: round to the first, with a note; Shift+F3 goes back.
            PressKey(hwnd, VK_RETURN);
            EXPECT_EQ(ViewPath(view, Caret(view)), expected.front());
            EXPECT_EQ(Note(hwnd), kWrappedToTop);
            PressKey(hwnd, VK_F3, false, true);
            EXPECT_EQ(ViewPath(view, Caret(view)), expected.back());
            EXPECT_EQ(Note(hwnd), kWrappedToBottom);
        }

        // A name that is nowhere: the note says so and the selection stays.
        const HTREEITEM before = Caret(view);
        Type(hwnd, L"nowhere-to-be-found");
        PressKey(hwnd, VK_F3);
        EXPECT_EQ(Note(hwnd), L"Not found");
        EXPECT_EQ(Caret(view), before);

        PressKey(hwnd, VK_ESCAPE);
        EXPECT_FALSE(::IsWindowVisible(findText));
        EXPECT_EQ(::GetFocus(), view);
        EXPECT_TRUE(::IsWindow(hwnd)) << "Escape closed the bar, not the dialog";
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST(FindBar, AFilterByAnAttributeShowsTheMatchesUnderGreyedAncestorsAndClearingGivesTheViewBack) {
    TempTree tree(TempFolder(L"ostrevin-filter"));
    // Wine reports names that begin with a dot as hidden.
    tree.File(L"\\.top-hidden", 1);
    tree.File(L"\\top.txt", 1);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\plain.txt", 1);
    tree.Dir(L"\\sub\\inner");
    tree.File(L"\\sub\\inner\\.deep-hidden", 1);
    tree.Dir(L"\\other");
    tree.File(L"\\other\\x.txt", 1);
    std::vector<DiskEntry> disk;
    ListTree(tree.root(), disk);
    std::set<std::wstring> matches;
    for (const DiskEntry& e : disk)
        if (e.attributes & FILE_ATTRIBUTE_HIDDEN) matches.insert(e.path);
    ASSERT_FALSE(matches.empty()) << "the platform reports no hidden entry";
    // What the filter must show: the matches and every ancestor of one.
    std::set<std::wstring> context;
    for (const std::wstring& m : matches) {
        for (std::wstring p = m; p.size() > tree.root().size();) {
            p = p.substr(0, p.find_last_of(L'\\'));
            context.insert(p);
        }
    }

    testsupport::DialogCatcher catcher;
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, tree.root());
        // The view as the user left it: "sub\inner" collapsed, "other\x.txt"
        // selected, scrolled one row down.
        ::SendMessageW(view, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(ItemAt(view, tree.root() + L"\\sub\\inner")));
        const HTREEITEM selected = ItemAt(view, tree.root() + L"\\other\\x.txt");
        ::SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(selected));
        ::SendMessageW(view, WM_VSCROLL, SB_LINEDOWN, 0);
        const HTREEITEM top = NextItem(view, nullptr, TVGN_FIRSTVISIBLE);
        const std::vector<std::wstring> rowsBefore = ShownRows(view);
        std::map<std::wstring, bool> expandedBefore;
        for (const ViewRow& row : ViewRows(view)) expandedBefore[row.path] = IsExpanded(view, ItemAt(view, row.path));

        ::SetFocus(view);
        PressKey(hwnd, 'F', true);
        PickFromMenu([&] { Click(hwnd, IDC_FIND_ATTRIBUTES); }, 1);   // "Hidden"
        EXPECT_EQ(testsupport::WindowText(::GetDlgItem(hwnd, IDC_FIND_ATTRIBUTES)), L"Attributes (1)...");
        Click(hwnd, IDC_FIND_FILTER);
        ASSERT_EQ(::IsDlgButtonChecked(hwnd, IDC_FIND_FILTER), BST_CHECKED);

        std::vector<std::wstring> expectedRows;
        for (const std::wstring& path : TreeOrder(view))
            if (matches.count(path) || context.count(path)) expectedRows.push_back(path);
        EXPECT_EQ(ShownRows(view), expectedRows);
        for (const std::wstring& path : expectedRows) {
            const auto bits = ::SendMessageW(view, TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(ItemAt(view, path)));
            EXPECT_EQ(bits, matches.count(path) ? 0 : TLIV_GREYED) << testing::PrintToString(path);
        }
        EXPECT_EQ(Note(hwnd), std::to_wstring(matches.size()) + (matches.size() == 1 ? L" match shown" : L" matches shown"));

        // The view's commands say that they take the rows shown, and do.
        std::vector<std::wstring> menu = MenuOpenedBy([&] { OpenViewMenu(hwnd, view); });
        ASSERT_GE(menu.size(), 4u);
        EXPECT_EQ(menu[0], L"Copy (shown rows)");
        EXPECT_EQ(menu[1], L"Copy with subtree (shown rows)");
        EXPECT_EQ(menu[3], L"Export shown rows\u2026");
        ::SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(NextItem(view, TVI_ROOT, TVGN_CHILD)));
        PickFromMenu([&] { OpenViewMenu(hwnd, view); }, 1);
        std::wistringstream copied(testsupport::ClipboardText());
        std::vector<std::wstring> copiedPaths;
        std::wstring line;
        // A row's line begins with its path (a cell of several lines goes on
        // in lines of its own).
        while (std::getline(copied, line)) {
            if (line.rfind(tree.root(), 0) == 0) copiedPaths.push_back(line.substr(0, line.find(L'\t')));
        }
        EXPECT_EQ(copiedPaths, expectedRows);

        // Clearing gives back every row, the expansion, the selection and the first row.
        ::SetFocus(::GetDlgItem(hwnd, IDC_FIND_TEXT));
        Click(hwnd, IDC_FIND_FILTER);
        EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_FIND_FILTER), BST_UNCHECKED);
        EXPECT_EQ(ShownRows(view), rowsBefore);
        for (const auto& [path, expanded] : expandedBefore)
            EXPECT_EQ(IsExpanded(view, ItemAt(view, path)), expanded) << testing::PrintToString(path);
        EXPECT_EQ(Caret(view), selected);
        EXPECT_EQ(NextItem(view, nullptr, TVGN_FIRSTVISIBLE), top);
        menu = MenuOpenedBy([&] { OpenViewMenu(hwnd, view); });
        ASSERT_FALSE(menu.empty());
        EXPECT_EQ(menu[0], L"Copy");

        // A filter nothing passes says so and shows no row.
        ::SetFocus(::GetDlgItem(hwnd, IDC_FIND_TEXT));
        Type(hwnd, L"nothing-has-this-name");
        Click(hwnd, IDC_FIND_FILTER);
        EXPECT_EQ(Note(hwnd), L"Not found");
        EXPECT_EQ(::SendMessageW(view, TLM_GETROWTOTAL, 0, 0), 0);
        Click(hwnd, IDC_FIND_FILTER);
        EXPECT_EQ(ShownRows(view), rowsBefore);
    });
    EXPECT_TRUE(catcher.boxes().empty());
}
