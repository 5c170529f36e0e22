// The main dialog driven in-process (its handlers, its system menu, its
// seams), and the real program started as a process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelIf.h"
#include "OstrevinDlg.h"
#include "TestSupport.h"
#include "resource.h"

using testsupport::ClassName;
using testsupport::DialogCatcher;
using testsupport::EndModal;
using testsupport::RunInNextModalLoop;
using testsupport::WindowText;

namespace {

CWinApp g_app;  // the framework's application object for these tests

// The dialog with its seams answered by the test, and a plain child window
// standing in for the result view so that the size handler has something to
// place.
class TestDlg : public COstrevinDlg {
public:
    bool giveKernelIf = true;
    enum class Picker { Cancel, Confirm, Throw } picker = Picker::Cancel;
    std::wstring pickerInitial;
    bool pickerCalled = false;

protected:
    BOOL OnInitDialog() override {
        BOOL result = COstrevinDlg::OnInitDialog();
        RECT rc{0, 0, 10, 10};
        m_TreeList.CreateEx(0, L"STATIC", L"", WS_CHILD, rc, this, IDC_TREELIST);
        return result;
    }
    KernelIf::CKernelIf* CreateKernelIf() override {
        return giveKernelIf ? COstrevinDlg::CreateKernelIf() : nullptr;
    }
    bool PickFolder(const std::wstring& initial, std::wstring* chosen) override {
        pickerCalled = true;
        pickerInitial = initial;
        if (picker == Picker::Throw) throw std::runtime_error("picker failed");
        if (picker == Picker::Cancel) return false;
        *chosen = L"C:\\chosen\\folder";
        return true;
    }
};

// Runs the dialog modally; `body` runs inside its loop and must end it.
INT_PTR RunDialog(TestDlg& dlg, std::function<void(HWND)> body) {
    g_app.m_pMainWnd = &dlg;
    RunInNextModalLoop([&dlg, body] { body(dlg.m_hWnd); });
    INT_PTR result = dlg.DoModal();
    g_app.m_pMainWnd = nullptr;
    return result;
}

std::vector<std::wstring> MenuTexts(HMENU menu, std::vector<UINT>* ids) {
    std::vector<std::wstring> texts;
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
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
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_NE(dlg.m_pKernelIf, nullptr);
        EndModal(hwnd, IDCANCEL);
    });
}

TEST(MainDialog, ReportsAMissingKernelInterfaceAndOpensAllTheSame) {
    TestDlg dlg;
    dlg.giveKernelIf = false;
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
        texts = MenuTexts(::GetSystemMenu(hwnd, FALSE), &ids);
        EndModal(hwnd, IDCANCEL);
    });
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], L"-");
    EXPECT_EQ(texts.back(), L"&About Ostrevin...");
    EXPECT_EQ(ids.back(), static_cast<UINT>(IDM_ABOUTBOX));
}

TEST(MainDialog, NoAboutEntryWhenTheStringIsMissing) {
    HMODULE resources = ::LoadLibraryW(OSTREVIN_NO_ABOUT_MODULE);
    ASSERT_NE(resources, nullptr);
    g_app.m_hInstance = resources;
    TestDlg dlg;
    std::vector<std::wstring> texts;
    std::vector<UINT> ids;
    RunDialog(dlg, [&](HWND hwnd) {
        texts = MenuTexts(::GetSystemMenu(hwnd, FALSE), &ids);
        EndModal(hwnd, IDCANCEL);
    });
    g_app.m_hInstance = nullptr;
    ::FreeLibrary(resources);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back(), L"-");
    for (UINT id : ids) EXPECT_NE(id, static_cast<UINT>(IDM_ABOUTBOX));
}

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
        iconic = ::IsIconic(hwnd);
        ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        EndModal(hwnd, IDCANCEL);
    });
    EXPECT_TRUE(iconic);
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST(MainDialog, SizePlacesTheResultViewWithFixedMargins) {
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
        for (const Case& c : cases) {
            ::SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy));
            RECT rc;
            ::GetWindowRect(view, &rc);
            ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
            EXPECT_EQ(rc.left, c.x) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.top, c.y) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.right - rc.left, c.width) << c.cx << "x" << c.cy;
            EXPECT_EQ(rc.bottom - rc.top, c.height) << c.cx << "x" << c.cy;
            EXPECT_TRUE(::IsWindowVisible(view));
            EXPECT_EQ(::GetWindow(hwnd, GW_CHILD), view) << "top of the sibling order";
        }
        EndModal(hwnd, IDCANCEL);
    });
}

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
            after = WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY));
            EndModal(hwnd, IDCANCEL);
        });
        EXPECT_TRUE(dlg.pickerCalled);
        EXPECT_EQ(dlg.pickerInitial, L"C:\\typed");
        EXPECT_EQ(after, c.after);
    }
}

TEST(Program, StartsWithItsDialogAndEndsWhenItCloses) {
    std::wstring exe = std::wstring(L"Z:") + OSTREVIN_EXE_PATH;
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi));
    HWND dlg = nullptr;
    for (int i = 0; i < 300 && !dlg; ++i) {
        ::Sleep(100);
        HWND candidate = nullptr;
        while ((candidate = ::FindWindowExW(nullptr, candidate, L"#32770", L"Ostrevin")) != nullptr) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(candidate, &pid);
            // Found once it is shown, its controls made.
            if (pid == pi.dwProcessId && ::IsWindowVisible(candidate) && ::GetDlgItem(candidate, IDC_TREE)) {
                dlg = candidate;
                break;
            }
        }
    }
    ASSERT_NE(dlg, nullptr) << "the program's dialog did not appear";
    EXPECT_EQ(WindowText(::GetDlgItem(dlg, IDC_BROWSE)), L"Browse...");
    EXPECT_EQ(WindowText(::GetDlgItem(dlg, IDC_DIRECTORY)), L"");
    EXPECT_EQ(WindowText(::GetDlgItem(dlg, IDC_RUN_QUERY)), L"Run Query");
    EXPECT_EQ(ClassName(::GetDlgItem(dlg, IDC_DIRECTORY)), L"Edit");
    EXPECT_EQ(ClassName(::GetDlgItem(dlg, IDC_TREE)), L"SysTreeView32");
    ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}
