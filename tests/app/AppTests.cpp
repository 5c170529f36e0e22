// The main dialog driven in-process (its handlers, its system menu, its
// seams), and the real program started as a process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KernelIf.h"
#include "OstrevinDlg.h"
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "resource.h"

using testsupport::ClassName;
using testsupport::DialogCatcher;
using testsupport::EndModal;
using testsupport::RunInNextModalLoop;
using testsupport::WindowText;
using namespace apptest;

namespace {

// Reads a menu by position. The returned texts and the ids appended to `ids` run in parallel, with
// "-" standing for a separator. `ids` is not cleared first, so it has to arrive empty for the two
// to line up.
std::vector<std::wstring> MenuTexts(HMENU menu, std::vector<UINT>* ids) {
    std::vector<std::wstring> texts;
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        // Zeroed afresh for each item, so an item without a string gives an empty text and not the
        // one before it.
        wchar_t text[128] = {};
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 128;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        texts.push_back((info.fType & MFT_SEPARATOR) ? L"-" : text);
        ids->push_back(info.wID);
    }
    return texts;
}

}  // namespace

// The messages are posted, not sent, because Enter and Escape are turned into dialog commands by
// the message loop; a sent key would go straight to the edit box and bypass that step. The keys
// are aimed at the path box, where a user would be typing.
TEST(MainDialog, EndsOnEnterEscapeAndClose) {
    struct Case { const char* name; std::function<void(HWND)> end; INT_PTR result; };
    const Case cases[] = {
        {"Enter in the path box", [](HWND dlg) {
             ::PostMessageW(::GetDlgItem(dlg, IDC_DIRECTORY), WM_KEYDOWN, VK_RETURN, 0);
         }, IDOK},
        {"Escape", [](HWND dlg) {
             ::PostMessageW(::GetDlgItem(dlg, IDC_DIRECTORY), WM_KEYDOWN, VK_ESCAPE, 0);
         }, IDCANCEL},
        {"close", [](HWND dlg) { ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A new dialog and catcher for each case, so that a box shown in one case is not counted
        // in the next.
        TestDlg dlg;
        DialogCatcher catcher;
        EXPECT_EQ(RunDialog(dlg, c.end), c.result) << c.name;
        EXPECT_TRUE(catcher.boxes().empty()) << c.name;
    }
}

TEST(MainDialog, InitialisationBindsControlsAndSetsIcons) {
    TestDlg dlg;
    RunDialog(dlg, [&dlg](HWND hwnd) {
        EXPECT_EQ(WindowText(hwnd), L"Ostrevin");
        EXPECT_EQ(dlg.m_DirectoryEdit.m_hWnd, ::GetDlgItem(hwnd, IDC_DIRECTORY));
        EXPECT_EQ(dlg.m_TreePlaceholder.m_hWnd, ::GetDlgItem(hwnd, IDC_TREE));
        EXPECT_EQ(ClassName(dlg.m_TreePlaceholder.m_hWnd), L"SysTreeView32");
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_BROWSE)), L"Browse...");
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_RUN_QUERY)), L"Run Query");
        EXPECT_NE(dlg.m_hIcon, nullptr);
        // The big, small and drag icon are all expected to be the same handle, the one kept in
        // m_hIcon.
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_NE(dlg.m_pKernelIf, nullptr);
        EndModal(hwnd, IDCANCEL);
    });
}

TEST(MainDialog, ReportsAMissingKernelInterfaceAndOpensAllTheSame) {
    TestDlg dlg;
    // Has to be set before RunDialog: the dialog then comes up with m_pKernelIf null, which is
    // checked below.
    dlg.giveKernelIf = false;
    // Placed ahead of RunDialog so that it also catches a box shown while the dialog is still
    // initialising.
    DialogCatcher catcher;
    bool opened = false;
    RunDialog(dlg, [&](HWND hwnd) {
        opened = ::IsWindowVisible(hwnd);
        EndModal(hwnd, IDCANCEL);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(dlg.m_pKernelIf, nullptr);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes()[0].caption, L"Ostrevin Error");
    EXPECT_EQ(catcher.boxes()[0].text, L"Unable to open kernel interface - permissions?");
}

TEST(MainDialog, SystemMenuGetsSeparatorAndAboutEntry) {
    TestDlg dlg;
    std::vector<std::wstring> texts;
    std::vector<UINT> ids;
    RunDialog(dlg, [&](HWND hwnd) {
        // FALSE returns the window's own copy of the system menu, to which its entries were added.
        // It is read while the dialog is open, because the menu goes away with the window.
        texts = MenuTexts(::GetSystemMenu(hwnd, FALSE), &ids);
        EndModal(hwnd, IDCANCEL);
    });
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], L"-");
    EXPECT_EQ(texts.back(), L"&About Ostrevin...");
    EXPECT_EQ(ids.back(), static_cast<UINT>(IDM_ABOUTBOX));
}

// Runs the dialog with its resources taken from a module that lacks the About text. Neither the
// entry nor its separator may then be added, so the menu must not end in a dangling "-".
TEST(MainDialog, NoAboutEntryWhenTheStringIsMissing) {
    HMODULE resources = ::LoadLibraryW(OSTREVIN_NO_ABOUT_MODULE);
    ASSERT_NE(resources, nullptr);
    apptest::g_app.m_hInstance = resources;
    TestDlg dlg;
    std::vector<std::wstring> texts;
    std::vector<UINT> ids;
    RunDialog(dlg, [&](HWND hwnd) {
        texts = MenuTexts(::GetSystemMenu(hwnd, FALSE), &ids);
        EndModal(hwnd, IDCANCEL);
    });
    // The handle is reset before the module is freed, so the application never points at an
    // unloaded module and later tests find their usual resources again.
    apptest::g_app.m_hInstance = nullptr;
    ::FreeLibrary(resources);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back(), L"-");
    for (UINT id : ids) EXPECT_NE(id, static_cast<UINT>(IDM_ABOUTBOX));
}

// Windows uses the low four bits of a system command for itself, so a handler has to compare the
// command masked with 0xFFF0. 0x13 and 0x1F both become 0x10 and open About, while 0x20 stays 0x20
// and does not.
TEST(MainDialog, SystemCommandSixteenOpensAboutWhateverItsLowFourBits) {
    struct Case { WPARAM command; bool about; };
    for (Case c : {Case{0x10, true}, Case{0x13, true}, Case{0x1F, true}, Case{0x20, false}}) {
        TestDlg dlg;
        DialogCatcher catcher;
        RunDialog(dlg, [&](HWND hwnd) {
            ::SendMessageW(hwnd, WM_SYSCOMMAND, c.command, 0);
            EndModal(hwnd, IDCANCEL);
        });
        if (c.about) {
            ASSERT_EQ(catcher.boxes().size(), 1u) << c.command;
            EXPECT_EQ(catcher.boxes()[0].caption, L"About Ostrevin");
        } else {
            EXPECT_TRUE(catcher.boxes().empty()) << c.command;
        }
    }
}

TEST(MainDialog, OtherSystemCommandsKeepTheirDefaultBehaviour) {
    TestDlg dlg;
    DialogCatcher catcher;
    bool iconic = false;
    RunDialog(dlg, [&](HWND hwnd) {
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // Read between the two commands: SendMessageW returns when minimising is done, and the
        // restore that follows would clear the state again.
        iconic = ::IsIconic(hwnd);
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        EndModal(hwnd, IDCANCEL);
    });
    EXPECT_TRUE(iconic);
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST(MainDialog, SizePlacesTheResultViewWithFixedMargins) {
    // The view starts at (11, 95) and leaves 11 pixels free on the right and at the bottom, so it
    // is cx - 22 wide and cy - 106 high. A client area of 600 by 400 gives 578 by 294, and 23 by
    // 107 gives 1 by 1.
    struct Case { int cx, cy, x, y, width, height; };
    // Widths of 22 or less and heights of 106 or less leave nothing; the
    // window system takes a negative extent as empty.
    const Case cases[] = {
        {600, 400, 11, 95, 578, 294},
        {1000, 700, 11, 95, 978, 594},
        {23, 107, 11, 95, 1, 1},
        {22, 106, 11, 95, 0, 0},
        {10, 50, 11, 95, 0, 0},
    };
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        HWND view = dlg.m_TreeList.m_hWnd;
        // WM_SIZE is sent by hand and the dialog itself is not resized, so the expected numbers
        // follow from the size in the message, not from the real client area.
        for (const Case& c : cases) {
            ::SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy));
            // GetWindowRect answers in screen coordinates; mapping both corners into the dialog
            // makes them comparable with the table.
            RECT rc;
            ::GetWindowRect(view, &rc);
            ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
            EXPECT_EQ(rc.left, c.x) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.top, c.y) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.right - rc.left, c.width) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.bottom - rc.top, c.height) << c.cx << "x" << c.cy;
            EXPECT_TRUE(::IsWindowVisible(view));
            // GW_CHILD returns the child at the top of the sibling order, so this fails if another
            // control lies above the view.
            EXPECT_EQ(::GetWindow(hwnd, GW_CHILD), view) << "top of the sibling order";
        }
        EndModal(hwnd, IDCANCEL);
    });
}

// Sends the message Windows sends when a window moves to a monitor of another scale, here 144 DPI,
// one and a half times the usual 96. The window must take the suggested rectangle exactly, and the
// view must rescale its columns, indentation and row height.
TEST(MainDialog, DpiChangeMovesToTheSuggestedRectangleAndRescalesTheView) {
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        HWND view = dlg.m_TreeList.m_hWnd;
        // Taken before the change. The new height depends on the metrics of the font, so it is
        // only required to be greater.
        const LRESULT rowHeight = ::SendMessageW(view, TVM_GETITEMHEIGHT, 0, 0);
        RECT suggested = {40, 30, 940, 730};
        ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        EXPECT_EQ(rc.left, 40);
        EXPECT_EQ(rc.top, 30);
        EXPECT_EQ(rc.right, 940);
        EXPECT_EQ(rc.bottom, 730);
        // The columns and the indentation half as wide again, the row as
        // high as the result font made for 144 DPI asks.
        std::vector<LRESULT> widths;
        for (WPARAM c = 0; c < 6; ++c) widths.push_back(::SendMessageW(view, TLM_GETCOLWIDTH, c, 0));
        // The first six columns at one and a half times their width at 96 DPI: 200 becomes 300, 88
        // becomes 132 and 280 becomes 420.
        EXPECT_EQ(widths, (std::vector<LRESULT>{300, 132, 132, 300, 420, 300}));
        EXPECT_EQ(::SendMessageW(view, TVM_GETINDENT, 0, 0), 29);
        EXPECT_GT(::SendMessageW(view, TVM_GETITEMHEIGHT, 0, 0), rowHeight);
        // The view keeps its margins to the client edges, 11 and 95 pixels
        // at 96 DPI scaled to the dialog's own DPI.
        RECT client, placed;
        ::GetClientRect(hwnd, &client);
        ::GetWindowRect(view, &placed);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&placed), 2);
        // The margins are worked out from the DPI the window really has, which a message sent by
        // hand need not change. At 96 they stay 11 and 95; at 144 MulDiv rounds 16.5 and 142.5 up
        // to 17 and 143.
        const int dpi = static_cast<int>(TreeListWindowDpi(hwnd));
        const int side = ::MulDiv(11, dpi, 96), top = ::MulDiv(95, dpi, 96);
        EXPECT_EQ(placed.left, side);
        EXPECT_EQ(placed.top, top);
        EXPECT_EQ(client.right - placed.right, side);
        EXPECT_EQ(client.bottom - placed.bottom, side);
        EndModal(hwnd, IDCANCEL);
    });
}

// Whatever the picker does, it must be called and be given the path that is in the box. Only a
// confirmed choice may replace that path; cancelling and an exception both leave "C:\typed"
// standing.
TEST(MainDialog, BrowseReplacesThePathOnlyWhenConfirmed) {
    struct Case { TestDlg::Picker picker; const wchar_t* after; };
    const Case cases[] = {
        {TestDlg::Picker::Cancel, L"C:\\typed"},
        {TestDlg::Picker::Throw, L"C:\\typed"},
        {TestDlg::Picker::Confirm, L"C:\\chosen\\folder"},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        dlg.picker = c.picker;
        std::wstring after;
        RunDialog(dlg, [&](HWND hwnd) {
            ::SetDlgItemTextW(hwnd, IDC_DIRECTORY, L"C:\\typed");
            ::SendMessageW(::GetDlgItem(hwnd, IDC_BROWSE), BM_CLICK, 0, 0);
            // BM_CLICK is sent, so the button's handler has run to its end by the time the box is
            // read.
            after = WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY));
            EndModal(hwnd, IDCANCEL);
        });
        EXPECT_TRUE(dlg.pickerCalled);
        EXPECT_EQ(dlg.pickerInitial, L"C:\\typed");
        EXPECT_EQ(after, c.after);
    }
}

namespace {

// What a look from inside the folder picker's loop saw: the visible
// top-level windows of the thread besides the dialog, the first one's class
// and owner, and whether the dialog was enabled. The first look that finds
// a window cancels it.
struct PickerLook {
    // Must be filled in before the timer starts, because the search leaves out this window;
    // otherwise the dialog would be taken for the picker.
    HWND dialog = nullptr;
    std::vector<HWND> windows;
    std::wstring className;
    HWND owner = nullptr;
    bool dialogEnabled = true;
};
// The callback of a thread timer gets no pointer of the caller's, so the look is reached through
// this global. It has to be set before the timer starts and stay valid until the timer is killed.
PickerLook* g_pickerLook = nullptr;

// Returns TRUE so that the enumeration goes on to the end; a second picker window would then show
// up in the count.
BOOL CALLBACK CollectOtherWindow(HWND hwnd, LPARAM) {
    if (hwnd != g_pickerLook->dialog && ::IsWindowVisible(hwnd)) g_pickerLook->windows.push_back(hwnd);
    return TRUE;
}

// Runs at each tick of the timer. Ticks before the picker is visible find nothing and leave the
// work to the next one; the first that finds a window records its state and cancels it.
void CALLBACK LookAtPicker(HWND, UINT, UINT_PTR, DWORD) {
    PickerLook& look = *g_pickerLook;
    // The timer keeps ticking until the picker has returned, so later ticks must not overwrite
    // what was recorded while it was open.
    if (!look.windows.empty()) return;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectOtherWindow, 0);
    if (look.windows.empty()) return;
    // Class, owner and the dialog's enabled state are noted before the cancel goes out, since
    // closing the picker enables the dialog again.
    look.className = ClassName(look.windows[0]);
    look.owner = ::GetWindow(look.windows[0], GW_OWNER);
    look.dialogEnabled = ::IsWindowEnabled(look.dialog) != FALSE;
    // Posted, so the cancel is handled by the picker's own loop after this callback has returned,
    // not from inside it.
    for (HWND window : look.windows) ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

// The real folder picker, opened by "Browse...", is owned by the dialog,
// which it disables while it is up (so "Browse..." and "Run Query" cannot
// be pressed under it); cancelled, it gives the dialog back enabled.
TEST(MainDialog, ThePickerIsOwnedByTheDialogAndDisablesIt) {
    TestDlg dlg;
    dlg.picker = TestDlg::Picker::Real;
    PickerLook look;
    g_pickerLook = &look;
    bool enabledAfter = false;
    RunDialog(dlg, [&](HWND hwnd) {
        // This body makes no EndModal call; ending the dialog is left to this object, which lives
        // as long as the body runs.
        const DialogEnder ender{hwnd};
        look.dialog = hwnd;
        // A thread timer fires in whichever loop runs: the picker's.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, LookAtPicker);
        ::SetDlgItemTextW(hwnd, IDC_DIRECTORY, L"C:\\typed");
        ::SendMessageW(::GetDlgItem(hwnd, IDC_BROWSE), BM_CLICK, 0, 0);
        ::KillTimer(nullptr, timer);
        // The click returns only after the picker has closed, so this is the state the user gets
        // back.
        enabledAfter = ::IsWindowEnabled(hwnd) != FALSE;
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), L"C:\\typed");
    });
    g_pickerLook = nullptr;
    // Stops the test if no window was seen, as the checks below would then compare untouched
    // defaults.
    ASSERT_EQ(look.windows.size(), 1u) << "one picker window";
    // "#32770" is the window class Windows gives its dialog boxes.
    EXPECT_EQ(look.className, L"#32770");
    EXPECT_EQ(look.owner, look.dialog);
    EXPECT_FALSE(look.dialogEnabled);
    EXPECT_TRUE(enabledAfter);
}

// Here the program runs as a process of its own, so the test sees nothing but its windows and its
// exit code and cannot look into the dialog object as the tests above do.
TEST(Program, StartsWithItsDialogAndEndsWhenItCloses) {
    StartedProgram program;
    const HWND dlg = program.dialog;
    ASSERT_NE(dlg, nullptr) << "the program's dialog did not appear";
    EXPECT_EQ(WindowText(::GetDlgItem(dlg, IDC_BROWSE)), L"Browse...");
    // An edit box keeps its text inside its own process, where GetWindowTextW does not fetch it
    // from outside; hence ControlText here, while the captions of the buttons are read with
    // WindowText.
    EXPECT_EQ(testsupport::ControlText(::GetDlgItem(dlg, IDC_DIRECTORY)), L"");
    EXPECT_EQ(WindowText(::GetDlgItem(dlg, IDC_RUN_QUERY)), L"Run Query");
    EXPECT_EQ(ClassName(::GetDlgItem(dlg, IDC_DIRECTORY)), L"Edit");
    EXPECT_EQ(ClassName(::GetDlgItem(dlg, IDC_TREE)), L"SysTreeView32");
    EXPECT_EQ(program.Close(), 0u) << "ended, with exit code 0, within 20 seconds";
}

namespace {

// The rows of a result view in another process, read through memory of
// that process (a tree-list reads the records it is given where they are).
class RemoteRows {
public:
    // Reserves one block in the other process, used again for each row read. If that fails,
    // m_memory stays null and Text answers "(unreadable)".
    RemoteRows(HANDLE process, HWND tree) : m_process(process), m_tree(tree) {
        m_memory = static_cast<char*>(
            ::VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteRows() {
        // MEM_RELEASE requires a size of 0 and gives back the whole block.
        if (m_memory) ::VirtualFreeEx(m_process, m_memory, 0, MEM_RELEASE);
    }
    // Two copies would release the same block twice.
    RemoteRows(const RemoteRows&) = delete;
    RemoteRows& operator=(const RemoteRows&) = delete;

    // Fetches a text in three steps: the request record is copied into the other process, the view
    // fills in the text there, and the text is copied back. The record has this process's layout,
    // so both processes must have the same pointer size.
    std::wstring Text(HTREEITEM item) const {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        // The block holds the record first and the text right behind it. This is an address in the
        // other process: it is passed on but must not be dereferenced here.
        tv.pszText = reinterpret_cast<wchar_t*>(m_memory + sizeof(TVITEMW));
        // The room left behind the record, in characters: with the 56-byte record of a 64-bit
        // build, (65536 - 56) / 2 = 32740.
        tv.cchTextMax = static_cast<int>((kSize - sizeof(TVITEMW)) / sizeof(wchar_t));
        // One character more than is ever read back, so the copy ends in a zero even if the whole
        // buffer was filled.
        std::vector<wchar_t> text(static_cast<size_t>(tv.cchTextMax) + 1, L'\0');
        // Each step needs the one before it, and the || chain stops at the first that fails.
        if (!m_memory || !::WriteProcessMemory(m_process, m_memory, &tv, sizeof tv, nullptr) ||
            !::SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m_memory)) ||
            !::ReadProcessMemory(m_process, tv.pszText, text.data(), (text.size() - 1) * sizeof(wchar_t), nullptr))
            return L"(unreadable)";
        return text.data();
    }
    std::vector<std::wstring> ChildTexts(HTREEITEM parent) const {
        std::vector<std::wstring> texts;
        for (HTREEITEM item : Children(m_tree, parent)) texts.push_back(Text(item));
        return texts;
    }

private:
    static constexpr size_t kSize = 65536;
    // Borrowed, not closed here. The handle must stay open as long as this object lives, because
    // the destructor still needs it.
    HANDLE m_process;
    HWND m_tree;
    char* m_memory = nullptr;
};

}  // namespace

// The program started on a folder, as the file manager's "Survey with
// Ostrevin" starts it: the path box shows the folder and its survey has run
// once the dialog is up. A folder quoted with its closing backslash (as a
// drive arrives: "C:\") is that folder, and only the first argument counts.
TEST(Program, StartedOnAFolderShowsItAndSurveysIt) {
    // The folder's name contains a blank, so the cases also show that the quoted argument arrives
    // in one piece.
    TempTree tree(TempFolder(L"ostrevin start"));
    tree.File(L"\\a.txt", 3);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\b.txt", 1);
    const std::wstring& folder = tree.root();
    struct Case { std::wstring arguments; std::wstring shown; };
    // In the second case the command line ends in \" and the usual argument rules read that as a
    // literal quote, not as a backslash and a closing quote. The program must still arrive at the
    // folder with its backslash. The third case adds an argument that must be ignored.
    const Case cases[] = {
        {L"\"" + folder + L"\"", folder},
        {L"\"" + folder + L"\\\"", folder + L"\\"},
        {L"\"" + folder + L"\" second-argument", folder},
    };
    // The macro holds a path without a drive letter, which is looked up on Z:.
    const std::wstring exe = std::wstring(L"Z:") + OSTREVIN_EXE_PATH;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // A changeable string, since CreateProcessW may write into the command line it is given.
        // The quoted program path comes first because the first word counts as the program's name.
        std::wstring commandLine = L"\"" + exe + L"\" " + c.arguments;
        STARTUPINFOW si{sizeof(si)};
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &si, &pi));
        HWND dlg = testsupport::WaitForDialogOf(pi.dwProcessId, L"Ostrevin", IDC_TREE);
        if (dlg) {
            EXPECT_EQ(testsupport::ControlText(::GetDlgItem(dlg, IDC_DIRECTORY)), c.shown);
            std::wstring status;
            // The survey is still running when the dialog appears, so its status line is polled
            // every 100 ms, for at most 30 seconds. rfind(text, 0) == 0 tests whether the status
            // starts with the text.
            for (int i = 0; i < 300 && status.rfind(L"Complete: ", 0) != 0; ++i) {
                ::Sleep(100);
                status = WindowText(::GetDlgItem(dlg, IDC_SURVEY_STATUS));
            }
            // Three entries are a.txt, sub and sub\b.txt, one of them a directory. Only the start
            // of the line is compared; what follows is left open.
            EXPECT_EQ(status.rfind(L"Complete: 3 entries, 1 directories, 0 errors", 0), 0u) << status;
            HWND view = ::GetDlgItem(dlg, IDC_TREELIST);
            const RemoteRows rows(pi.hProcess, view);
            const std::vector<std::wstring> top = rows.ChildTexts(TVI_ROOT);
            // The top row carries the path just as the box shows it, with the closing backslash in
            // the second case.
            EXPECT_EQ(top, std::vector<std::wstring>{c.shown});
            const std::vector<HTREEITEM> roots = Children(view, TVI_ROOT);
            if (!roots.empty()) {
                EXPECT_EQ(rows.ChildTexts(roots[0]), (std::vector<std::wstring>{L"a.txt", L"sub"}));
            }
            // The three entries and the row of the folder itself.
            EXPECT_EQ(::SendMessageW(view, TVM_GETCOUNT, 0, 0), 4);
            ::PostMessageW(dlg, WM_CLOSE, 0, 0);
        } else {
            // Records the failure without leaving the test, so the process is still ended and its
            // handles closed before the next case.
            ADD_FAILURE() << "the program's dialog did not appear";
            ::TerminateProcess(pi.hProcess, 1);
        }
        EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

// ---------------------------------------------------------------------------
// "Run Query" through the real dialog, over a tree made on disk.

namespace {

// The short form of the path's last part. If the path cannot be resolved the length is 0, and the
// result is an empty string.
std::wstring ShortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    std::wstring full(buffer, n);
    return full.substr(full.find_last_of(L'\\') + 1);
}

// A directory tree in the temp folder, removed again at the end.
class DiskTree {
public:
    // With `fillers` more files "p-filler00.txt", ... and "zz-target.txt".
    explicit DiskTree(int fillers = 0) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"ostrevin-survey-" + std::to_wstring(::GetCurrentProcessId());
        // A run that was killed leaves its tree, and process numbers repeat.
        testsupport::RemoveTree(root_);
        // The root is made before its contents, because CreateDirectoryW and CreateFileW do not
        // create missing parents. It also stands first in made_ and so is removed last.
        Dir(L"");
        File(L"\\zero.bin", 0);
        File(L"\\b1023.bin", 1023);
        File(L"\\b1024.bin", 1024);
        File(L"\\b1536.bin", 1536);
        Dir(L"\\empty");
        File(L"\\A rather long file name.text", 10);
        File(L"\\.hidden", 5);
        Dir(L"\\nested");
        Dir(L"\\nested\\inner");
        File(L"\\nested\\inner\\deep.txt", 2048);
        for (int k = 0; k < fillers; ++k) {
            // Two digits cover fillers 0 to 99; number 7 becomes "07" and number 39 becomes "39".
            const wchar_t digits[] = {static_cast<wchar_t>(L'0' + k / 10), static_cast<wchar_t>(L'0' + k % 10), 0};
            File(L"\\p-filler" + std::wstring(digits) + L".txt", 1);
        }
        if (fillers) File(L"\\zz-target.txt", 3);
    }
    ~DiskTree() {
        // Goes backwards through the list, so contents are removed before the directory that holds
        // them. DeleteFileW fails on a directory, and RemoveDirectoryW then takes over.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (!::DeleteFileW(it->c_str())) ::RemoveDirectoryW(it->c_str());
        }
    }
    const std::wstring& root() const { return root_; }

private:
    void Dir(const std::wstring& rel) {
        ::CreateDirectoryW((root_ + rel).c_str(), nullptr);
        made_.push_back(root_ + rel);
    }
    void File(const std::wstring& rel, DWORD size) {
        HANDLE h = ::CreateFileW((root_ + rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        std::vector<char> data(size, 'x');
        DWORD written = 0;
        // An empty file is complete once created, and an empty vector has no data to pass.
        if (size) ::WriteFile(h, data.data(), size, &written, nullptr);
        ::CloseHandle(h);
        made_.push_back(root_ + rel);
    }
    std::wstring root_;
    std::vector<std::wstring> made_;
};


}  // namespace

TEST(RunQuery, ShowsEveryEntryWithItsSixTextsAndNesting) {
    DiskTree disk;
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        HWND tree = ::GetDlgItem(hwnd, IDC_TREELIST);
        ASSERT_EQ(tree, dlg.m_TreeList.m_hWnd);
        RunQuery(hwnd, disk.root());

        std::vector<HTREEITEM> top = Children(tree, TVI_ROOT);
        ASSERT_EQ(top.size(), 1u);
        HTREEITEM root = top[0];
        EXPECT_EQ(CellText(tree, root, 0), disk.root());
        EXPECT_TRUE(IsExpanded(tree, root));

        struct Expected { const wchar_t* name; const wchar_t* size; const wchar_t* attributes; };
        // Sizes on both sides of the step to KB: 1023 stays in bytes, 1024 becomes "1.00 KB".
        // Directories show " - " in both size columns. Attribute value 34 is 0x20 for Archive plus
        // 0x02 for Hidden.
        const Expected files[] = {
            {L"zero.bin", L"0 bytes", L"FA=32(0x20): \n Archive"},
            {L"b1023.bin", L"1023 bytes", L"FA=32(0x20): \n Archive"},
            {L"b1024.bin", L"1.00 KB", L"FA=32(0x20): \n Archive"},
            {L"b1536.bin", L"1.50 KB", L"FA=32(0x20): \n Archive"},
            {L"A rather long file name.text", L"10 bytes", L"FA=32(0x20): \n Archive"},
            {L".hidden", L"5 bytes", L"FA=34(0x22): \n Hidden,\n Archive"},
            {L"empty", L" - ", L"FA=16(0x10): \n Directory"},
            {L"nested", L" - ", L"FA=16(0x10): \n Directory"},
        };
        std::vector<HTREEITEM> rows = Children(tree, root);
        // Equal counts, together with the search by name below, mean that no further row such as
        // "." or ".." is shown.
        EXPECT_EQ(rows.size(), std::size(files));
        for (const Expected& e : files) {
            SCOPED_TRACE(testing::Message() << "entry " << testing::PrintToString(std::wstring(e.name)));
            HTREEITEM row = nullptr;
            // Rows are looked up by name, so this test does not depend on their order.
            for (HTREEITEM r : rows) if (CellText(tree, r, 0) == e.name) row = r;
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(CellText(tree, row, 2), e.size);
            EXPECT_EQ(CellText(tree, row, 3), e.size);
            EXPECT_EQ(CellText(tree, row, 4), e.attributes);
            EXPECT_EQ(CellText(tree, row, 5), L"EaInformationLength=0(0)");
            std::wstring shortName = CellText(tree, row, 1);
            // This name does not fit the 8.3 form, so it must have a short name, and the one shown
            // must be the one Windows reports for the path.
            if (std::wstring(e.name) == L"A rather long file name.text") {
                EXPECT_EQ(shortName, ShortName(disk.root() + L"\\" + e.name));
                EXPECT_NE(shortName, L"");
            }
            if (std::wstring(e.name) == L"empty") {
                EXPECT_TRUE(Children(tree, row).empty());
            }
            if (std::wstring(e.name) == L"nested") {
                EXPECT_TRUE(IsExpanded(tree, row));
                std::vector<HTREEITEM> inner = Children(tree, row);
                ASSERT_EQ(inner.size(), 1u);
                EXPECT_EQ(CellText(tree, inner[0], 0), L"inner");
                EXPECT_TRUE(IsExpanded(tree, inner[0]));
                std::vector<HTREEITEM> deep = Children(tree, inner[0]);
                ASSERT_EQ(deep.size(), 1u);
                EXPECT_EQ(CellText(tree, deep[0], 0), L"deep.txt");
                EXPECT_EQ(CellText(tree, deep[0], 2), L"2.00 KB");
            }
        }

        // A second survey replaces the first.
        RunQuery(hwnd, disk.root() + L"\\nested");
        // Still a single top row, now with the new path: the rows of the first survey have been
        // removed and not added to.
        top = Children(tree, TVI_ROOT);
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(CellText(tree, top[0], 0), disk.root() + L"\\nested");
        ASSERT_EQ(Children(tree, top[0]).size(), 1u);
        EndModal(hwnd, IDCANCEL);
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

namespace {

// Looks only at the direct children of `parent`, opened or not; null when no name matches.
HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::wstring& name) {
    for (HTREEITEM c : Children(tree, parent)) {
        if (CellText(tree, c, 0) == name) return c;
    }
    return nullptr;
}

// Item n's rectangle on the page (text part); false when it is not on the page.
bool TextRect(HWND tree, HTREEITEM item, RECT& rc) {
    // TVM_GETITEMRECT expects the item's handle in the very rectangle it is going to fill, so it
    // is placed in the first field after clearing the rest. That field has 32 bits, so the handle
    // has to fit them. The 1 in the call asks for the text part alone.
    rc = {};
    rc.left = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(item));
    return ::SendMessageW(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc)) != 0;
}

// Runs the dialog over a survey of a DiskTree with 40 filler files, more
// rows than the view shows, and calls `body` with the dialog and the view;
// no message box may show.
void WithSurveyedView(const std::function<void(HWND dialog, HWND view)>& body) {
    // The tree then has 52 rows: the folder, its 8 usual entries, 40 fillers, the target file, and
    // "inner" and "deep.txt" further down.
    DiskTree disk(40);
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        // The body may leave early through a failed ASSERT, which returns from it, so the ending
        // is tied to this object and not to a last statement.
        const DialogEnder ender{hwnd};
        HWND tree = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, disk.root());
        body(hwnd, tree);
    });
    EXPECT_TRUE(catcher.boxes().empty());
}

}  // namespace

// A user clicks a directory's button and types a file's first letters.
TEST(ResultView, ClicksAndTypingDriveTheSurveyedRows) {
    WithSurveyedView([](HWND hwnd, HWND tree) {
        HTREEITEM root = NextItem(tree, TVI_ROOT, TVGN_CHILD);
        HTREEITEM nested = ChildNamed(tree, root, L"nested");
        HTREEITEM target = ChildNamed(tree, root, L"zz-target.txt");
        ASSERT_NE(nested, nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(IsExpanded(tree, nested));
        RECT rc;
        ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(nested));
        ASSERT_TRUE(TextRect(tree, nested, rc));
        // A precondition: were the file on the page already, the last check could not show that
        // typing scrolled to it.
        ASSERT_FALSE(TextRect(tree, target, rc)) << "the file's row starts below the page";

        // The button lies left of the text: find it as the pointer would.
        ASSERT_TRUE(TextRect(tree, nested, rc));
        const int y = (rc.top + rc.bottom) / 2;
        int buttonX = -1;
        // Walks left from the edge of the text one pixel at a time and takes the first point that
        // the view reports as this row's button. If there is none, buttonX stays -1 and the
        // assertion below stops the test.
        for (int x = rc.left; x >= 0 && buttonX < 0; --x) {
            TVHITTESTINFO info{};
            info.pt = {x, y};
            ::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
            if (info.flags == TVHT_ONITEMBUTTON && info.hItem == nested) buttonX = x;
        }
        ASSERT_GE(buttonX, 0);
        // Counted before the click. The click is only posted and takes effect when PumpDialog runs
        // the waiting messages.
        const LRESULT rowsBefore = ::SendMessageW(tree, TLM_GETROWTOTAL, 0, 0);
        ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(buttonX, y));
        ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(buttonX, y));
        PumpDialog(hwnd);
        EXPECT_FALSE(IsExpanded(tree, nested));
        EXPECT_EQ(::SendMessageW(tree, TLM_GETROWTOTAL, 0, 0), rowsBefore - 2);   // inner and deep.txt
        // The click must also have moved the focus to the view, since the keys below depend on it.
        EXPECT_EQ(::GetFocus(), tree);

        // Typing "zz": the keys go through the dialog to the focused view.
        for (WPARAM key : {WPARAM('Z'), WPARAM('Z')}) {
            // The layout of a real key message: repeat count 1 in the low word and the scan code
            // from bit 16. The release adds bits 30 and 31, for "was down" and "is going up".
            const LPARAM data = 1 | (static_cast<LPARAM>(::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16);
            ::PostMessageW(tree, WM_KEYDOWN, key, data);
            ::PostMessageW(tree, WM_KEYUP, key, data | 0xC0000000);
        }
        PumpDialog(hwnd);
        // Both letters are needed: "zero.bin" begins with a z as well, so a search by the first
        // letter alone could stop there.
        EXPECT_EQ(NextItem(tree, nullptr, TVGN_CARET), target);
        EXPECT_TRUE(TextRect(tree, target, rc)) << "the found row is scrolled onto the page";
    });
}

// The scroll bar's menu entries "Top" and "Bottom" send WM_VSCROLL with
// SB_TOP and SB_BOTTOM to the view.
TEST(ResultView, TheScrollBarsTopAndBottomReachTheFirstRowAndTheLastFullPage) {
    WithSurveyedView([](HWND, HWND tree) {
        const auto rows = static_cast<int>(::SendMessageW(tree, TLM_GETROWTOTAL, 0, 0));
        const auto fullRows = static_cast<int>(::SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
        HTREEITEM first = NextItem(tree, TVI_ROOT, TVGN_CHILD);
        // TVGN_LASTVISIBLE means the last row that is not inside a closed parent, whether or not
        // it is on the page. TVGN_FIRSTVISIBLE, used below, is the row at the top of the page.
        HTREEITEM last = NextItem(tree, nullptr, TVGN_LASTVISIBLE);
        RECT rc;
        ASSERT_GT(fullRows, 0);
        ASSERT_FALSE(TextRect(tree, last, rc)) << "the rows run below the page";

        ::SendMessageW(tree, WM_VSCROLL, SB_BOTTOM, 0);
        HTREEITEM top = NextItem(tree, nullptr, TVGN_FIRSTVISIBLE);
        // At the very bottom the last full page is shown. If 20 of the 52 rows fit, the top row
        // has index 32, and the scroll bar must stand at the same number.
        EXPECT_EQ(::SendMessageW(tree, TLM_ITEMTOROW, 0, reinterpret_cast<LPARAM>(top)), rows - fullRows);
        EXPECT_EQ(::GetScrollPos(tree, SB_VERT), rows - fullRows);
        EXPECT_TRUE(TextRect(tree, last, rc)) << "the last row is on the page";

        ::SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
        EXPECT_EQ(NextItem(tree, nullptr, TVGN_FIRSTVISIBLE), first);
        EXPECT_EQ(::GetScrollPos(tree, SB_VERT), 0);
        EXPECT_FALSE(TextRect(tree, last, rc));
    });
}

// Each path fails with one message box, yet its own row still appears, without children. The third
// path is an existing file: its message comes from reading the directory information, not from
// opening.
TEST(RunQuery, ReportsPathsThatCannotBeListed) {
    DiskTree disk;
    struct Case { std::wstring path; std::wstring text; };
    // 2 and 3 are the Windows codes for file not found and path not found. -1073741811 is the
    // status value 0xC000000D read as a signed number, which is why the text shows it both ways.
    const Case cases[] = {
        {L"", L"Unable to open named directory. Error=3(3)\n"},
        {disk.root() + L"\\missing", L"Unable to open named directory. Error=2(2)\n"},
        {disk.root() + L"\\b1024.bin", L"Error getting directory info. Error=-1073741811(c000000d)\n"},
    };
    for (const Case& c : cases) {
        TestDlg dlg;
        DialogCatcher catcher;
        RunDialog(dlg, [&](HWND hwnd) {
            HWND tree = dlg.m_TreeList.m_hWnd;
            RunQuery(hwnd, c.path);
            std::vector<HTREEITEM> top = Children(tree, TVI_ROOT);
            ASSERT_EQ(top.size(), 1u);
            EXPECT_EQ(CellText(tree, top[0], 0), c.path);
            EXPECT_TRUE(Children(tree, top[0]).empty());
            EndModal(hwnd, IDCANCEL);
        });
        ASSERT_EQ(catcher.boxes().size(), 1u) << testing::PrintToString(c.path);
        EXPECT_EQ(catcher.boxes()[0].caption, L"Ostrevin Error");
        EXPECT_EQ(catcher.boxes()[0].text, c.text);
    }
}

TEST(ResultView, ReplacesThePlaceholderWithTheColumnsOfEntriesAndTotals) {
    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        HWND tree = dlg.m_TreeList.m_hWnd;
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(ClassName(tree), L"TreeList");
        EXPECT_EQ(::GetDlgCtrlID(tree), IDC_TREELIST);
        // The placeholder is hidden but not destroyed; its rectangle is still needed for the
        // comparison below.
        EXPECT_FALSE(::IsWindowVisible(dlg.m_TreePlaceholder.m_hWnd));
        RECT placeholder, view;
        ::GetWindowRect(dlg.m_TreePlaceholder.m_hWnd, &placeholder);
        ::GetWindowRect(tree, &view);
        EXPECT_TRUE(::EqualRect(&placeholder, &view));
        EXPECT_EQ(::GetWindowLongW(tree, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
        // The mask has one bit more than the expected value: the three bits of 0x70000 must be set
        // and 0x1000000 must be clear.
        EXPECT_EQ(::SendMessageW(tree, TVM_GETEXTENDEDSTYLE, 0, 0) & 0x1070000, 0x70000);
        EXPECT_EQ(::SendMessageW(tree, TLM_GETEXTRASIZE, 0, 0), 256);

        const wchar_t* names[] = {L"FileName",   L"ShortName",     L"Complete Size", L"On Disk Size",
                                  L"Attributes", L"Extended Attributes", L"Total Size", L"Total On Disk",
                                  L"Files",      L"Folders",       L"% of Parent"};
        // Widths in pixels at 96 DPI, in step with the names above. The test of the DPI change
        // expects the first six of them times 1.5.
        const int widths[] = {200, 88, 88, 200, 280, 200, 100, 100, 64, 64, 100};
        // The header is a child window of the view, with the control id 1.
        HWND header = ::GetDlgItem(tree, 1);
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 11);
        for (int i = 0; i < 11; ++i) {
            wchar_t text[64] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_FORMAT | HDI_WIDTH;
            item.pszText = text;
            item.cchTextMax = 64;
            ::SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            EXPECT_STREQ(text, names[i]);
            // The condition covers the whole || expression: columns 2 and 6 to 9 are
            // right-aligned, the others left-aligned, "On Disk Size" and the bar column among
            // them.
            EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, i == 2 || (i >= 6 && i <= 9) ? HDF_RIGHT : HDF_LEFT) << i;
            EXPECT_EQ(item.cxy, widths[i]) << i;
        }
        // The bar flag is one of the view's own column formats, so it is asked of the view and not
        // of the header.
        TLCOLINFOW share{};
        share.mask = TLCI_FORMAT;
        ::SendMessageW(tree, TLM_GETCOLINFOW, 10, reinterpret_cast<LPARAM>(&share));
        EXPECT_EQ(share.fmt & TLCF_BAR, TLCF_BAR) << "the share is drawn as a bar";
    });
}

// A user rests the pointer on a cut-off name and on an entry's attributes.
TEST(ResultView, RestingOnCutOffAndMultiLineCellsShowsTheirWholeTextInATip) {
    DiskTree disk;
    TestDlg dlg;
    DialogCatcher catcher;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        HWND tree = ::GetDlgItem(hwnd, IDC_TREELIST);
        RunQuery(hwnd, disk.root());
        HTREEITEM root = NextItem(tree, TVI_ROOT, TVGN_CHILD);
        HTREEITEM longName = ChildNamed(tree, root, L"A rather long file name.text");
        HTREEITEM hidden = ChildNamed(tree, root, L".hidden");
        ASSERT_NE(longName, nullptr);
        ASSERT_NE(hidden, nullptr);
        // The tooltip window the view itself uses; its visibility and size are what the user would
        // see.
        const HWND tip = reinterpret_cast<HWND>(::SendMessageW(tree, TVM_GETTOOLTIPS, 0, 0));
        ASSERT_NE(tip, nullptr);

        // Rests the pointer on the text of (item, column); the tip's window
        // rectangle and the text the view hands the tooltip.
        struct Shown {
            bool visible;
            RECT rect;
            std::wstring text;
        };
        // Brings the cell onto the page, moves the pointer onto its text, lets the dialog handle
        // the message, and then reads the tip. Scrolling has to come first, because the rectangle
        // is only valid for a row on the page.
        auto restOn = [&](HTREEITEM item, int column) {
            ::SendMessageW(tree, TVM_ENSUREVISIBLE, column, reinterpret_cast<LPARAM>(item));
            RECT rc{};
            rc.left = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(item));
            // The column travels in the top byte of wParam: column 4 makes it 0x4000081.
            EXPECT_EQ(::SendMessageW(tree, TVM_GETITEMRECT, 0x81 | (static_cast<WPARAM>(column) << 24),
                                     reinterpret_cast<LPARAM>(&rc)), 1);
            // Four pixels inside the text and halfway down the row, so the point is neither on the
            // cell's edge nor on the next row.
            POINT at = {rc.left + 4, (rc.top + rc.bottom) / 2};
            // SetCursorPos takes screen coordinates, WM_MOUSEMOVE those of the view. Both are
            // given the same point, so code that asks for the pointer's position agrees with the
            // message.
            POINT screen = at;
            ::ClientToScreen(tree, &screen);
            ::SetCursorPos(screen.x, screen.y);
            ::PostMessageW(tree, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
            PumpDialog(hwnd);
            // Asks the view for its text just as the tooltip does, by a TTN_GETDISPINFOW
            // notification in the tooltip's name. The view answers in lpszText; null is taken as
            // an empty text.
            NMTTDISPINFOW nm{};
            nm.hdr.hwndFrom = tip;
            nm.hdr.code = TTN_GETDISPINFOW;
            ::SendMessageW(tree, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
            Shown shown{::IsWindowVisible(tip) != FALSE, {}, nm.lpszText ? nm.lpszText : L""};
            ::GetWindowRect(tip, &shown.rect);
            return shown;
        };

        const Shown name = restOn(longName, 0);
        EXPECT_TRUE(name.visible);
        EXPECT_EQ(name.text, L"A rather long file name.text");
        const Shown attributes = restOn(hidden, 4);
        EXPECT_TRUE(attributes.visible);
        EXPECT_EQ(attributes.text, L"FA=34(0x22): \n Hidden,\n Archive");
        // Three lines, one above the other.
        const int oneLine = name.rect.bottom - name.rect.top;
        EXPECT_GT(attributes.rect.bottom - attributes.rect.top, oneLine + oneLine / 2);
    });
    EXPECT_TRUE(catcher.boxes().empty());
}
