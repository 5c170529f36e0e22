// The main dialog as a window: its controls as it is sized and maximised,
// what it remembers between runs (and the stored values it refuses), the
// path box's completion, dropped folders and files, F5, the row commands
// and the selected row's path in the status line.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "Settings.h"
#include "TestSupport.h"
#include "resource.h"

using testsupport::DialogCatcher;
using testsupport::EndModal;
using testsupport::PumpMessages;
using testsupport::WindowText;
using namespace apptest;

// Rectangles compared and printed by the checks (found beside RECT itself).
static bool operator==(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }
static void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

// A key of HKEY_CURRENT_USER that a test writes, removed before and after.
class ScratchKey {
public:
    explicit ScratchKey(std::wstring path) : m_path(std::move(path)) { Remove(); }
    ~ScratchKey() { Remove(); }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    const std::wstring& path() const { return m_path; }
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) const {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                    nullptr), ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    void SetPaths(const wchar_t* name, DWORD type, const std::wstring& text) const {
        Set(name, type, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    void Remove() const { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str()); }

private:
    std::wstring m_path;
};

RECT RectIn(HWND dialog, HWND window) {
    RECT rc{};
    ::GetWindowRect(window, &rc);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

RECT ControlRect(HWND dialog, int id) { return RectIn(dialog, ::GetDlgItem(dialog, id)); }

RECT ClientOf(HWND window) {
    RECT rc{};
    ::GetClientRect(window, &rc);
    return rc;
}

RECT WindowRect(HWND window) {
    RECT rc{};
    ::GetWindowRect(window, &rc);
    return rc;
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

std::vector<LRESULT> ColumnWidths(HWND view) {
    std::vector<LRESULT> widths;
    for (WPARAM c = 0; c < 6; ++c) widths.push_back(::SendMessageW(view, TLM_GETCOLWIDTH, c, 0));
    return widths;
}

const std::vector<LRESULT> kDefaultWidths = {200, 88, 88, 200, 280, 200};

// The result view fills the client area below the path and the buttons,
// with the margins of OnSize; the path box and the status line end as far
// from the right edge as at the first size, "Browse..." keeps its place from
// the right edge and "Run Query" its place.
void ExpectControlsFollow(HWND dialog, const RECT (&first)[4], const RECT& firstClient) {
    const RECT client = ClientOf(dialog);
    const LONG grown = client.right - firstClient.right;
    const RECT path = ControlRect(dialog, IDC_DIRECTORY), browse = ControlRect(dialog, IDC_BROWSE);
    const RECT run = ControlRect(dialog, IDC_RUN_QUERY), status = ControlRect(dialog, IDC_SURVEY_STATUS);
    EXPECT_EQ(path, (RECT{first[0].left, first[0].top, first[0].right + grown, first[0].bottom}));
    EXPECT_EQ(browse, (RECT{first[1].left + grown, first[1].top, first[1].right + grown, first[1].bottom}));
    EXPECT_EQ(run, first[2]);
    EXPECT_EQ(status, (RECT{first[3].left, first[3].top, first[3].right + grown, first[3].bottom}));
    const RECT view = RectIn(dialog, ::GetDlgItem(dialog, IDC_TREELIST));
    EXPECT_EQ(view, (RECT{11, 95, client.right - 11, client.bottom - 11}));
}

}  // namespace

TEST(Window, ControlsStretchOrKeepTheirPlacesAsTheWindowIsSizedAndMaximized) {
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        // At the first size each control is where the dialog's template puts it.
        struct Placed { int id; RECT units; };
        const Placed placed[] = {
            {IDC_DIRECTORY, {7, 18, 535, 32}},
            {IDC_BROWSE, {542, 18, 592, 32}},
            {IDC_RUN_QUERY, {252, 39, 302, 53}},
            {IDC_SURVEY_STATUS, {308, 37, 592, 55}},
        };
        RECT first[4];
        for (size_t i = 0; i < 4; ++i) {
            RECT expected = placed[i].units;
            ::MapDialogRect(hwnd, &expected);
            first[i] = ControlRect(hwnd, placed[i].id);
            EXPECT_EQ(first[i], expected) << placed[i].id;
        }
        const RECT firstClient = ClientOf(hwnd);
        const RECT firstWindow = WindowRect(hwnd);

        {
            SCOPED_TRACE("grown");
            ::SetWindowPos(hwnd, nullptr, 0, 0, firstWindow.right - firstWindow.left + 240,
                           firstWindow.bottom - firstWindow.top + 120, SWP_NOMOVE | SWP_NOZORDER);
            EXPECT_EQ(ClientOf(hwnd).right, firstClient.right + 240);
            ExpectControlsFollow(hwnd, first, firstClient);
        }
        {
            SCOPED_TRACE("maximized");
            ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            EXPECT_TRUE(::IsZoomed(hwnd));
            ExpectControlsFollow(hwnd, first, firstClient);
            ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            EXPECT_FALSE(::IsZoomed(hwnd));
        }
        {
            SCOPED_TRACE("as small as it goes");
            ::SetWindowPos(hwnd, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER);
            const RECT client = ClientOf(hwnd);
            EXPECT_LT(client.right, firstClient.right);
            ExpectControlsFollow(hwnd, first, firstClient);
            // Every control keeps room to be used: nothing overlaps, the
            // path box and the status line keep a width, the view some rows.
            const RECT path = ControlRect(hwnd, IDC_DIRECTORY), browse = ControlRect(hwnd, IDC_BROWSE);
            const RECT run = ControlRect(hwnd, IDC_RUN_QUERY), status = ControlRect(hwnd, IDC_SURVEY_STATUS);
            EXPECT_GE(path.right - path.left, 300);
            EXPECT_LT(path.right, browse.left);
            EXPECT_LT(run.right, status.left);
            EXPECT_GE(status.right - status.left, 100);
            EXPECT_LE(status.right, client.right);
            EXPECT_GE(client.bottom - 95 - 11, 100) << "the result view's height";
        }
    });
}

// What one run leaves, the next finds: the normal rectangle, the maximised
// state, the column widths and the surveyed paths (offered by the path box).
TEST(Window, ARestartRestoresPlacementMaximizedColumnWidthsAndRecentPaths) {
    const ScratchKey key(L"Software\\Ostrevin tests\\restart");
    TempTree tree(TempFolder(L"ostrevin-restart"));
    tree.Dir(L"\\one");
    const std::wstring nowhere = L"Z:\\ostrevin-nowhere-" + std::to_wstring(::GetCurrentProcessId());
    const RECT normal = {60, 50, 60 + 920, 50 + 660};
    {
        TestDlg dlg;
        dlg.RememberIn(key.path());
        DialogCatcher catcher;
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            ::SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left,
                           normal.bottom - normal.top, SWP_NOZORDER);
            const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
            ::SendMessageW(view, TLM_SETCOLWIDTH, 1, 150);
            ::SendMessageW(view, TLM_SETCOLWIDTH, 4, 333);
            RunQuery(hwnd, nowhere);   // a path that cannot be listed is still a surveyed path
            RunQuery(hwnd, tree.root() + L"\\one");
            ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        });
        EXPECT_EQ(catcher.boxes().size(), 1u) << "the path that cannot be listed";
    }
    TestDlg again;
    again.RememberIn(key.path());
    RunDialog(again, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        EXPECT_TRUE(::IsZoomed(hwnd));
        const RECT client = ClientOf(hwnd);
        EXPECT_EQ(RectIn(hwnd, ::GetDlgItem(hwnd, IDC_TREELIST)), (RECT{11, 95, client.right - 11, client.bottom - 11}));
        EXPECT_EQ(ColumnWidths(::GetDlgItem(hwnd, IDC_TREELIST)), (std::vector<LRESULT>{200, 150, 88, 200, 333, 200}));
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_EQ(WindowRect(hwnd), normal);
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), L"");
    });

    const Settings::CStore store(key.path());
    EXPECT_EQ(store.ReadRecentPaths(), (std::vector<std::wstring>{tree.root() + L"\\one", nowhere}));
}

namespace {

struct StoredPlacement {
    int32_t left, top, right, bottom, maximized;
};

// What a dialog that found a placement value showed.
enum class Shown { AsFirst, OnTheScreen, Maximized };

struct PlacementCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    Shown shown;
    RECT rect;   // for OnTheScreen: the window's rectangle, {} for "within the work area"
};

std::vector<BYTE> Bytes(const StoredPlacement& p, size_t size = sizeof(StoredPlacement)) {
    std::vector<BYTE> data(sizeof p);
    std::memcpy(data.data(), &p, sizeof p);
    data.resize(size);
    return data;
}

}  // namespace

// A placement value that is damaged or foreign is ignored (the window opens
// where it opens without one); a well-formed one that does not fit the
// screens is moved and cut to fit; one too small grows to the minimum.
TEST(Window, DamagedOrForeignPlacementsAreIgnoredAndSizesFitTheScreen) {
    const ScratchKey key(L"Software\\Ostrevin tests\\placement");
    RECT firstWindow{};
    {
        TestDlg plain;
        RunDialog(plain, [&](HWND hwnd) {
            firstWindow = WindowRect(hwnd);
            EndModal(hwnd, IDCANCEL);
        });
    }
    const wchar_t text[] = L"60,50,980,710,1";
    const PlacementCase cases[] = {
        {"a text", REG_SZ, std::vector<BYTE>(reinterpret_cast<const BYTE*>(text),
                                             reinterpret_cast<const BYTE*>(text) + sizeof text), Shown::AsFirst, {}},
        {"too short", REG_BINARY, Bytes({60, 50, 980, 710, 1}, 12), Shown::AsFirst, {}},
        {"too long", REG_BINARY, Bytes({60, 50, 980, 710, 1}, sizeof(StoredPlacement) + 4), Shown::AsFirst, {}},
        {"right of its left", REG_BINARY, Bytes({980, 50, 60, 710, 0}), Shown::AsFirst, {}},
        {"beyond any screen", REG_BINARY, Bytes({1 << 28, 50, (1 << 28) + 900, 710, 0}), Shown::AsFirst, {}},
        {"maximized neither 0 nor 1", REG_BINARY, Bytes({60, 50, 980, 710, 2}), Shown::AsFirst, {}},
        {"well formed", REG_BINARY, Bytes({60, 50, 980, 710, 0}), Shown::OnTheScreen, {60, 50, 980, 710}},
        {"maximized", REG_BINARY, Bytes({60, 50, 980, 710, 1}), Shown::Maximized, {}},
        {"larger than the screen", REG_BINARY, Bytes({-500, -400, 90000, 70000, 0}), Shown::OnTheScreen, {}},
        {"off the screen", REG_BINARY, Bytes({40000, 30000, 40920, 30660, 0}), Shown::OnTheScreen, {}},
        {"tiny", REG_BINARY, Bytes({60, 50, 70, 60, 0}), Shown::OnTheScreen, {}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        key.Remove();
        key.Set(L"WindowPlacement", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        TestDlg dlg;
        dlg.RememberIn(key.path());
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            EXPECT_TRUE(::IsWindowVisible(hwnd));
            EXPECT_EQ(::IsZoomed(hwnd) != FALSE, c.shown == Shown::Maximized);
            const RECT window = WindowRect(hwnd), work = WorkAreaOf(hwnd);
            if (c.shown == Shown::AsFirst) {
                EXPECT_EQ(window, firstWindow);
            }
            if (c.shown != Shown::OnTheScreen) return;
            if (c.rect.right) {
                EXPECT_EQ(window, c.rect);
            }
            EXPECT_GE(window.left, work.left);
            EXPECT_GE(window.top, work.top);
            EXPECT_LE(window.right, work.right);
            EXPECT_LE(window.bottom, work.bottom);
            // Never smaller than the window lets a user make it.
            MINMAXINFO limits{};
            ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            EXPECT_GE(window.right - window.left, limits.ptMinTrackSize.x);
            EXPECT_GE(window.bottom - window.top, limits.ptMinTrackSize.y);
        });
    }
}

// Column widths are taken only as a full set of sane numbers; recent paths
// only as a list of texts, at most ten, each once.
TEST(Window, DamagedOrForeignColumnWidthsAndRecentPathsAreIgnored) {
    const ScratchKey key(L"Software\\Ostrevin tests\\columns");
    struct WidthCase {
        const char* name;
        DWORD type;
        std::vector<int32_t> widths;
        std::vector<LRESULT> shown;
    };
    const WidthCase widthCases[] = {
        {"a width for each column", REG_BINARY, {100, 90, 80, 70, 60, 50, 1, 2, 3, 4, 5}, {100, 90, 80, 70, 60, 50}},
        {"one too few", REG_BINARY, {100, 90, 80, 70, 60, 50, 1, 2, 3, 4}, kDefaultWidths},
        {"one too many", REG_BINARY, {100, 90, 80, 70, 60, 50, 1, 2, 3, 4, 5, 6}, kDefaultWidths},
        {"a negative width", REG_BINARY, {100, 90, -80, 70, 60, 50, 1, 2, 3, 4, 5}, kDefaultWidths},
        {"a width of a million", REG_BINARY, {100, 90, 1000000, 70, 60, 50, 1, 2, 3, 4, 5}, kDefaultWidths},
        {"not binary", REG_SZ, {100, 90, 80, 70, 60, 50, 1, 2, 3, 4, 5}, kDefaultWidths},
    };
    for (const WidthCase& c : widthCases) {
        SCOPED_TRACE(c.name);
        key.Remove();
        key.Set(L"ColumnWidths", c.type, c.widths.data(), static_cast<DWORD>(c.widths.size() * sizeof(int32_t)));
        TestDlg dlg;
        dlg.RememberIn(key.path());
        RunDialog(dlg, [&](HWND hwnd) {
            EXPECT_EQ(ColumnWidths(::GetDlgItem(hwnd, IDC_TREELIST)), c.shown);
            EndModal(hwnd, IDCANCEL);
        });
    }

    using Paths = std::vector<std::wstring>;
    std::wstring twelve;
    Paths firstTen;
    for (int i = 0; i < 12; ++i) {
        const std::wstring path = L"C:\\p" + std::to_wstring(i);
        twelve += path + L'\0';
        if (i < 10) firstTen.push_back(path);
    }
    struct PathCase {
        const char* name;
        DWORD type;
        std::wstring text;
        Paths read;
    };
    const PathCase pathCases[] = {
        {"a list", REG_MULTI_SZ, std::wstring(L"C:\\a\0D:\\b\0\0", 11), {L"C:\\a", L"D:\\b"}},
        {"twelve paths", REG_MULTI_SZ, twelve + L'\0', firstTen},
        {"the same path twice", REG_MULTI_SZ, std::wstring(L"C:\\a\0c:\\A\0D:\\b\0\0", 16), {L"C:\\a", L"D:\\b"}},
        {"no final nulls", REG_MULTI_SZ, std::wstring(L"C:\\a\0D:\\b", 9), {L"C:\\a", L"D:\\b"}},
        {"ended early", REG_MULTI_SZ, std::wstring(L"C:\\a\0\0D:\\b\0\0", 12), {L"C:\\a"}},
        {"one text", REG_SZ, L"C:\\a", {}},
        {"a path longer than any", REG_MULTI_SZ, std::wstring(40000, L'x') + L'\0' + L"C:\\a" + L'\0', {L"C:\\a"}},
    };
    for (const PathCase& c : pathCases) {
        SCOPED_TRACE(c.name);
        key.Remove();
        key.SetPaths(L"RecentPaths", c.type, c.text);
        EXPECT_EQ(Settings::CStore(key.path()).ReadRecentPaths(), c.read);
    }
    // An odd number of bytes is not a list of texts.
    key.Remove();
    key.Set(L"RecentPaths", REG_MULTI_SZ, "C\0:\0\\\0a\0\0\0\0", 11);
    EXPECT_EQ(Settings::CStore(key.path()).ReadRecentPaths(), Paths{});
}

// The real program, closed maximized with a column made narrower, opens
// maximized with that width the next time.
TEST(Program, ARestartRestoresTheMaximizedWindowAndTheColumnWidths) {
    const ScratchKey key(Settings::kProgramKey);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        StartedProgram program;
        ASSERT_NE(program.dialog, nullptr) << "the program's dialog did not appear";
        const HWND dlg = program.dialog;
        const HWND view = ::GetDlgItem(dlg, IDC_TREELIST);
        if (run == 0) {
            EXPECT_FALSE(::IsZoomed(dlg));
            EXPECT_EQ(ColumnWidths(view), kDefaultWidths);
            ::SendMessageW(view, TLM_SETCOLWIDTH, 2, 120);
            ::SendMessageW(dlg, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            EXPECT_TRUE(::IsZoomed(dlg));
        } else {
            EXPECT_TRUE(::IsZoomed(dlg));
            EXPECT_EQ(ColumnWidths(view), (std::vector<LRESULT>{200, 88, 120, 200, 280, 200}));
            const RECT client = ClientOf(dlg);
            EXPECT_EQ(RectIn(dlg, view), (RECT{11, 95, client.right - 11, client.bottom - 11}));
        }
        EXPECT_EQ(program.Close(), 0u);
    }
}

// ---------------------------------------------------------------------------
// The path box's completion

namespace {

// Types text into the window as a keyboard would, one character at a time,
// each handled before the next.
void Type(HWND window, const std::wstring& text) {
    for (const wchar_t c : text) {
        ::PostMessageW(window, WM_CHAR, c, 1);
        PumpMessages();
    }
}

// The suggestion list that drops down under the path box: a list box in a
// visible pop-up window of this thread; null when none shows.
HWND g_found = nullptr;
BOOL CALLBACK FindSuggestionList(HWND window, LPARAM) {
    if (!::IsWindowVisible(window)) return TRUE;
    g_found = ::FindWindowExW(window, nullptr, L"ListBox", nullptr);
    return g_found ? FALSE : TRUE;
}
HWND SuggestionList() {
    g_found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindSuggestionList, 0);
    return g_found;
}

}  // namespace

TEST(PathBox, CompletesFoldersAsOneTypesAndOffersTheRecentPaths) {
    const ScratchKey key(L"Software\\Ostrevin tests\\completion");
    const std::wstring nowhere = L"Z:\\ostrevin-recent-" + std::to_wstring(::GetCurrentProcessId());
    key.SetPaths(L"RecentPaths", REG_MULTI_SZ, nowhere + L"\\alpha" + L'\0' + nowhere + L"\\beta" + L'\0' + L'\0');
    TempTree tree(TempFolder(L"ostrevin-completion"));
    tree.Dir(L"\\subfolder");
    tree.Dir(L"\\subway");
    tree.File(L"\\subtitle.txt", 1);
    TestDlg dlg;
    dlg.RememberIn(key.path());
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND edit = ::GetDlgItem(hwnd, IDC_DIRECTORY);
        ::SetFocus(edit);
        // The folders of the folder typed so far, never its files: the
        // first completes the text (the completion selected, to be typed over).
        Type(edit, tree.root() + L"\\sub");
        EXPECT_EQ(WindowText(edit), tree.root() + L"\\subfolder");
        DWORD start = 0, end = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(end - start, 6u);
        const HWND list = SuggestionList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2) << "subfolder and subway, not subtitle.txt";
        Type(edit, L"w");
        EXPECT_EQ(WindowText(edit), tree.root() + L"\\subway");

        // A recent path that no folder listing could offer.
        ::SetWindowTextW(edit, L"");
        Type(edit, nowhere + L"\\b");
        EXPECT_EQ(WindowText(edit), nowhere + L"\\beta");
    });
}

// ---------------------------------------------------------------------------
// Dropped folders and files

namespace {

// In name order: the survey lists them in the directory query's order.
std::vector<std::wstring> ChildNames(HWND view, HTREEITEM parent) {
    std::vector<std::wstring> names;
    for (HTREEITEM row : Children(view, parent)) names.push_back(CellText(view, row, 0));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Drop, ADroppedFolderIsSurveyedAndADroppedFileSurveysItsFolder) {
    TempTree tree(TempFolder(L"ostrevin-drop"));
    const std::wstring inner = tree.Dir(L"\\inner");
    tree.File(L"\\inner\\a.txt", 3);
    const std::wstring top = tree.File(L"\\top.txt", 1);
    struct Case {
        const char* name;
        std::vector<std::wstring> dropped;
        std::wstring surveyed;
        const wchar_t* aRow;
    };
    const Case cases[] = {
        {"a folder", {inner}, inner, L"a.txt"},
        {"a file", {top}, tree.root(), L"inner"},
        {"a file in a folder", {inner + L"\\a.txt"}, inner, L"a.txt"},
        {"several: the first", {inner, top}, inner, L"a.txt"},
    };
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        // The window says it takes dropped files: the shell posts it the drops.
        EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RunQuery(hwnd, L"");   // another survey first
            ::PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.dropped)), 0);
            PumpMessages();
            EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), c.surveyed);
            const std::vector<HTREEITEM> roots = Children(view, TVI_ROOT);
            ASSERT_EQ(roots.size(), 1u);
            EXPECT_EQ(CellText(view, roots[0], 0), c.surveyed);
            bool found = false;
            for (HTREEITEM row : Children(view, roots[0])) found |= CellText(view, row, 0) == c.aRow;
            EXPECT_TRUE(found);
            EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_SURVEY_STATUS)).rfind(L"Complete: ", 0), 0u);
        }
    });
    // The empty paths surveyed between the drops, and no more.
    EXPECT_EQ(catcher.boxes().size(), std::size(cases));
}

// A folder dropped while a survey runs stops it; the dropped folder is
// surveyed next.
TEST(Drop, AFolderDroppedDuringASurveyReplacesIt) {
    TempTree tree(TempFolder(L"ostrevin-drop-during"));
    tree.File(L"\\only.txt", 1);
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        // Handled by the survey's own pumping of the dialog's messages: the
        // endless tree would take minutes.
        ::PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({tree.root()})), 0);
        RunQuery(hwnd, std::wstring(L"Z:") + OSTREVIN_ENDLESS_TREE + L"\\0");
        const std::vector<HTREEITEM> roots = Children(view, TVI_ROOT);
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(CellText(view, roots[0], 0), tree.root());
        EXPECT_EQ(ChildNames(view, roots[0]), std::vector<std::wstring>{L"only.txt"});
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), tree.root());
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_SURVEY_STATUS)).rfind(L"Complete: 1 entries, 0 directories, 0 errors\n", 0), 0u);
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

// ---------------------------------------------------------------------------
// F5, the row commands and the status line

namespace {

// A dialog whose file manager is the test's.
class OpeningDlg : public TestDlg {
public:
    std::vector<std::wstring> opened;

protected:
    void OpenInFileManager(const std::wstring& path) override { opened.push_back(path); }
};

HTREEITEM RowNamed(HWND view, HTREEITEM parent, const std::wstring& name) {
    for (HTREEITEM row : Children(view, parent)) {
        if (CellText(view, row, 0) == name) return row;
    }
    return nullptr;
}

// The texts of the context menu that the next WM_CONTEXTMENU opens.
std::vector<std::wstring> MenuOf(HWND view) {
    return MenuOpenedBy(
        [view] { ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1)); });
}

// Picks the n-th entry (separators skipped) of the menu the next
// WM_CONTEXTMENU opens, by keys the menu reads from the queue.
void PickFromMenu(HWND view, int n) {
    for (int i = 0; i < n; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1));
}

}  // namespace

// F5 from the result view or the path box surveys the last surveyed path
// again (whatever the path box holds by then).
TEST(ResultView, F5SurveysTheLastPathAgain) {
    TempTree tree(TempFolder(L"ostrevin-refresh"));
    tree.File(L"\\a.txt", 1);
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const HWND edit = ::GetDlgItem(hwnd, IDC_DIRECTORY);
        RunQuery(hwnd, tree.root());
        tree.File(L"\\b.txt", 1);
        ::SetWindowTextW(edit, L"C:\\typed\\meanwhile");
        ::SetFocus(view);
        ::PostMessageW(view, WM_KEYDOWN, VK_F5, 0);
        PumpMessages();
        HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        EXPECT_EQ(CellText(view, root, 0), tree.root());
        EXPECT_EQ(ChildNames(view, root), (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
        EXPECT_EQ(WindowText(edit), tree.root());

        tree.File(L"\\c.txt", 1);
        ::SetFocus(edit);
        ::PostMessageW(edit, WM_KEYDOWN, VK_F5, 0);
        PumpMessages();
        root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        EXPECT_EQ(ChildNames(view, root), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

// After the view's own entries the menu offers the row's: its path copied,
// shown in the file manager, and for a folder surveyed.
TEST(ResultView, TheRowMenuCopiesOpensAndSurveysTheRowsPath) {
    TempTree tree(TempFolder(L"ostrevin-rowmenu"));
    tree.Dir(L"\\folder");
    tree.File(L"\\folder\\inside.txt", 2);
    tree.File(L"\\file.txt", 1);
    OpeningDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, tree.root());
        const HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        const HTREEITEM file = RowNamed(view, root, L"file.txt");
        const HTREEITEM folder = RowNamed(view, root, L"folder");
        ASSERT_TRUE(file && folder);

        const std::vector<std::wstring> viewEntries = {L"Copy", L"Copy with subtree", L"-", L"Export\u2026", L"-",
                                                       L"Copy path", L"Open in file manager"};
        const std::vector<std::wstring> surveyEntries = {L"-", L"Save survey\u2026", L"Open survey\u2026",
                                                         L"Compare with survey\u2026"};
        std::vector<std::wstring> fileEntries = viewEntries;
        fileEntries.insert(fileEntries.end(), surveyEntries.begin(), surveyEntries.end());
        ::SendMessageW(view, TLM_CHOOSECELL, 0, reinterpret_cast<LPARAM>(file));
        EXPECT_EQ(MenuOf(view), fileEntries);
        PickFromMenu(view, 4);
        EXPECT_EQ(testsupport::ClipboardText(), tree.root() + L"\\file.txt");
        PickFromMenu(view, 5);
        EXPECT_EQ(dlg.opened, (std::vector<std::wstring>{tree.root() + L"\\file.txt"}));

        ::SendMessageW(view, TLM_CHOOSECELL, 0, reinterpret_cast<LPARAM>(folder));
        std::vector<std::wstring> folderEntries = viewEntries;
        folderEntries.push_back(L"Survey this folder");
        folderEntries.insert(folderEntries.end(), surveyEntries.begin(), surveyEntries.end());
        EXPECT_EQ(MenuOf(view), folderEntries);
        PickFromMenu(view, 6);
        const HTREEITEM surveyed = NextItem(view, TVI_ROOT, TVGN_CHILD);
        EXPECT_EQ(CellText(view, surveyed, 0), tree.root() + L"\\folder");
        EXPECT_EQ(ChildNames(view, surveyed), (std::vector<std::wstring>{L"inside.txt"}));
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), tree.root() + L"\\folder");
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

// Once a survey is over, the status line shows the full path of the row
// that a click or a key selects.
TEST(ResultView, TheStatusLineShowsTheSelectedRowsFullPath) {
    TempTree tree(TempFolder(L"ostrevin-status"));
    tree.Dir(L"\\nested");
    tree.File(L"\\nested\\deep.txt", 2);
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const HWND status = ::GetDlgItem(hwnd, IDC_SURVEY_STATUS);
        RunQuery(hwnd, tree.root());
        EXPECT_EQ(WindowText(status).rfind(L"Complete: ", 0), 0u);
        const HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        const HTREEITEM nested = RowNamed(view, root, L"nested");
        ASSERT_NE(nested, nullptr);
        RECT rc{};
        std::memcpy(&rc, &nested, sizeof nested);
        ASSERT_TRUE(::SendMessageW(view, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc)));
        const LPARAM at = MAKELPARAM(rc.left + 2, (rc.top + rc.bottom) / 2);
        ::PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageW(view, WM_LBUTTONUP, 0, at);
        PumpMessages();
        EXPECT_EQ(WindowText(status), tree.root() + L"\\nested");
        ::PostMessageW(view, WM_KEYDOWN, VK_DOWN, 0);
        PumpMessages();
        EXPECT_EQ(WindowText(status), tree.root() + L"\\nested\\deep.txt");
        ::PostMessageW(view, WM_KEYDOWN, VK_HOME, 0);
        PumpMessages();
        EXPECT_EQ(WindowText(status), tree.root());
    });
}

// The survey's thread choice ("Automatic", 1 to 8) is kept and offered
// again; a stored value of another type, size or out of range reads as
// "Automatic".
TEST(Window, TheThreadChoiceIsKeptAndCheckedAsRead) {
    const ScratchKey key(L"Software\\Ostrevin tests\\threads");
    {
        TestDlg dlg;
        dlg.RememberIn(key.path());
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            const HWND box = ::GetDlgItem(hwnd, IDC_THREADS);
            ASSERT_EQ(::SendMessageW(box, CB_GETCOUNT, 0, 0), 9);
            EXPECT_EQ(::SendMessageW(box, CB_GETCURSEL, 0, 0), 0) << "Automatic at first";
            ::SendMessageW(box, CB_SETCURSEL, 3, 0);
        });
    }
    EXPECT_EQ(Settings::CStore(key.path()).ReadSurveyThreads(), 3u);
    TestDlg again;
    again.RememberIn(key.path());
    RunDialog(again, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        EXPECT_EQ(::SendDlgItemMessageW(hwnd, IDC_THREADS, CB_GETCURSEL, 0, 0), 3);
    });

    const DWORD nine = 9, eight = 8;
    const struct {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        unsigned read;
    } cases[] = {
        {"eight", REG_DWORD, &eight, 4, 8},
        {"nine", REG_DWORD, &nine, 4, 0},
        {"a binary value", REG_BINARY, &eight, 4, 0},
        {"two bytes", REG_DWORD, &eight, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key.Remove();
        key.Set(L"SurveyThreads", c.type, c.data, c.size);
        EXPECT_EQ(Settings::CStore(key.path()).ReadSurveyThreads(), c.read);
    }
}

// The information class is chosen beside "Run Query" (the default first),
// kept, offered again, and asked by the survey: a class the file system
// refuses (Wine's offers no 128-bit ids) is told by its name in the
// survey's error box, and nothing is listed in its stead. An unknown
// stored name reads as the default.
TEST(Window, TheInformationClassIsChosenKeptAndAsked) {
    const ScratchKey key(L"Software\\Ostrevin tests\\class");
    TempTree tree(TempFolder(L"ostrevin-class"));
    tree.File(L"\\a.txt", 3);
    {
        TestDlg dlg;
        dlg.RememberIn(key.path());
        DialogCatcher catcher;
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            const HWND box = ::GetDlgItem(hwnd, IDC_INFO_CLASS);
            std::vector<std::wstring> names;
            for (LRESULT i = 0; i < ::SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
                wchar_t name[64] = {};
                ::SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
                names.push_back(name);
            }
            EXPECT_EQ(names, (std::vector<std::wstring>{L"FileBothDirectoryInformation", L"FileIdBothDirectoryInformation",
                                                        L"FileIdExtdDirectoryInformation"}));
            EXPECT_EQ(::SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
            RunQuery(hwnd, tree.root());
            EXPECT_EQ(dlg.m_TreeList.SendMessage(TVM_GETCOUNT), 2);
            EXPECT_TRUE(catcher.boxes().empty());

            ::SendMessageW(box, CB_SETCURSEL, 2, 0);
            RunQuery(hwnd, tree.root());
            EXPECT_EQ(dlg.m_TreeList.SendMessage(TVM_GETCOUNT), 1) << "the surveyed folder's row only";
        });
        ASSERT_EQ(catcher.boxes().size(), 1u);
        EXPECT_EQ(catcher.boxes()[0].text, L"The file system does not answer the directory query with "
                                           L"FileIdExtdDirectoryInformation here; choose another information class. "
                                           L"Error=-1073741821(c0000003)\n");
    }
    EXPECT_EQ(Settings::CStore(key.path()).ReadInfoClass(), Survey::InfoClass::IdExtd);
    TestDlg again;
    again.RememberIn(key.path());
    RunDialog(again, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        EXPECT_EQ(::SendDlgItemMessageW(hwnd, IDC_INFO_CLASS, CB_GETCURSEL, 0, 0), 2);
    });
    key.Set(L"InformationClass", REG_SZ, L"idfull", sizeof L"idfull");
    EXPECT_EQ(Settings::CStore(key.path()).ReadInfoClass(), Survey::InfoClass::Both);
}
