// The per-user installer, run as a deployment tool runs it (silently) in a
// Wine prefix made for this run: what it installs and registers, the
// program started through what it registered, what a silent uninstall
// leaves behind, and a second install over the first.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <cwctype>
#include <string>
#include <vector>

#include "OstrevinVersion.h"
#include "TestSupport.h"

using testsupport::WindowText;

namespace {

const std::wstring kVersion = L"" OSTREVIN_VERSION_TEXT;
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ostrevin";
constexpr wchar_t kSettingsKey[] = L"Software\\Ostrevin";
constexpr wchar_t kMenuText[] = L"Survey with Ostrevin";
// The dialog's path box, the placeholder it has once its controls are
// made, and its status line.
constexpr int kPathBox = 1001;
constexpr int kPlaceholder = 1003;
constexpr int kStatus = 1005;

// The file manager's menu entries: the class, and what stands for the folder.
struct MenuEntry {
    const wchar_t* key;
    const wchar_t* placeholder;
};
const MenuEntry kMenuEntries[] = {
    {L"Software\\Classes\\Directory\\shell\\Ostrevin", L"%1"},
    {L"Software\\Classes\\Drive\\shell\\Ostrevin", L"%1"},
    {L"Software\\Classes\\Directory\\Background\\shell\\Ostrevin", L"%V"},
};

const std::vector<std::wstring> kInstalledFiles = {L"Ostrevin.exe", L"ostrevin-survey.exe", L"README.txt",
                                                   L"LICENSE.txt", L"uninstall.exe"};

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring DefaultFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Ostrevin"; }
std::wstring ShortcutPath() { return ShellFolder(CSIDL_PROGRAMS) + L"\\Ostrevin.lnk"; }

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool KeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    ::RegCloseKey(handle);
    return true;
}

// A text value of a key of HKCU; "(missing)" when there is none.
std::wstring RegText(const std::wstring& key, const wchar_t* name) {
    wchar_t value[2048] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

DWORD RegNumber(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return value;
}

// The program's settings key, as the program would leave it, with the
// value Kept = "yes".
bool MakeSettings() {
    HKEY settings = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &settings, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LSTATUS set = ::RegSetValueExW(settings, L"Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"yes"),
                                         4 * sizeof(wchar_t));
    ::RegCloseKey(settings);
    return set == ERROR_SUCCESS;
}

std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
}

// Starts a command line as the shell does (the program's name first,
// quoted); its exit code, or 0xFFFFFFFF when it did not start or end.
DWORD RunAndWait(std::wstring commandLine, DWORD waitMs = 120000) {
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (::WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
    else ::TerminateProcess(pi.hProcess, 0xFFFFFFFF);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

// Runs an installer silently (into `folder` when given); its exit code.
DWORD Install(const wchar_t* setup, const std::wstring& folder = L"") {
    // /D comes last and is not quoted, even with spaces.
    return RunAndWait(L"\"" + std::wstring(setup) + L"\" /S" + (folder.empty() ? L"" : L" /D=" + folder));
}

// Whether the uninstaller's copy runs: the uninstaller copies itself to the
// temp folder (as Un.exe, or Au_.exe and Un_A.exe in other NSIS versions),
// starts the copy and ends at once; the copy does the work.
bool UninstallerCopyRuns() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{sizeof entry};
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
        const std::wstring name = Lower(entry.szExeFile);
        found = name == L"un.exe" || name == L"au_.exe" || name.rfind(L"un_", 0) == 0;
    }
    ::CloseHandle(snapshot);
    return found;
}

// Runs the uninstall entry's quiet command, as a deployment tool does, and
// waits until the uninstaller's copy has ended; false when it did not start
// or end in time.
bool UninstallSilently() {
    const std::wstring command = RegText(kUninstallKey, L"QuietUninstallString");
    if (RunAndWait(command) != 0) return false;
    for (int i = 0; i < 600; ++i) {
        if (!UninstallerCopyRuns()) return true;
        ::Sleep(100);
    }
    return false;
}

// Runs the uninstall entry's command as a user does, through its windows:
// "Uninstall" on the first page, `answer` (IDYES or IDNO) to the question
// whether the settings go too, "Close" at the end. False when it did not
// end in time or the question was not asked.
bool UninstallInteractively(int answer) {
    const std::wstring command = RegText(kUninstallKey, L"UninstallString");
    if (RunAndWait(command) != 0) return false;
    bool asked = false;
    for (int i = 0; i < 600; ++i) {
        if (!UninstallerCopyRuns()) return asked;
        ::Sleep(100);
        HWND window = nullptr;
        while ((window = ::FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
            if (!::IsWindowVisible(window) || WindowText(window).find(L"Uninstall") == std::wstring::npos) continue;
            HWND question = ::GetDlgItem(window, 0xFFFF);
            if (question && WindowText(question) == L"Remove Ostrevin's settings as well?") {
                asked = true;
                ::PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(answer), 0);
            } else if (HWND next = ::GetDlgItem(window, IDOK); next && ::IsWindowEnabled(next)) {
                // "Uninstall" on the first page, "Close" on the last.
                ::PostMessageW(next, BM_CLICK, 0, 0);
            }
        }
    }
    return false;
}

// The target of a shell link.
std::wstring LinkTarget(const std::wstring& link) {
    std::wstring target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&shellLink))))
        return L"(no shell link object)";
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

// What the program showed when started by a command line: the text of its
// path box once its dialog was up, and the status line once its survey
// had ended (or "" when `waitForSurvey` is false). The program is closed.
struct Shown {
    bool appeared = false;
    std::wstring path, status;
};

Shown StartProgram(std::wstring commandLine, bool waitForSurvey) {
    Shown shown;
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return shown;
    if (HWND dlg = testsupport::WaitForDialogOf(pi.dwProcessId, L"Ostrevin", kPlaceholder)) {
        shown.appeared = true;
        shown.path = testsupport::ControlText(::GetDlgItem(dlg, kPathBox));
        for (int i = 0; waitForSurvey && i < 300 && shown.status.rfind(L"Complete: ", 0) != 0; ++i) {
            ::Sleep(100);
            shown.status = WindowText(::GetDlgItem(dlg, kStatus));
        }
        ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    }
    if (::WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return shown;
}

// The install at `folder`, of `version`: its files (the program as built),
// the shortcut, the uninstall entry and the menu entries, all pointing at it.
void ExpectInstalled(const std::wstring& folder, const std::wstring& version) {
    unsigned long long bytes = 0;
    for (const std::wstring& name : kInstalledFiles) {
        const std::wstring path = folder + L"\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << "missing " << testing::PrintToString(path);
        bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    EXPECT_TRUE(FileBytes(folder + L"\\Ostrevin.exe") == FileBytes(OSTREVIN_BUILT_EXE))
        << "the installed program is the one built";
    const std::wstring program = folder + L"\\Ostrevin.exe";
    EXPECT_EQ(Lower(LinkTarget(ShortcutPath())), Lower(program));

    EXPECT_EQ(RegText(kUninstallKey, L"DisplayName"), L"Ostrevin");
    EXPECT_EQ(RegText(kUninstallKey, L"DisplayVersion"), version);
    EXPECT_EQ(RegText(kUninstallKey, L"InstallLocation"), folder);
    EXPECT_EQ(RegText(kUninstallKey, L"UninstallString"), L"\"" + folder + L"\\uninstall.exe\"");
    EXPECT_EQ(RegText(kUninstallKey, L"QuietUninstallString"), L"\"" + folder + L"\\uninstall.exe\" /S");
    // In KiB; the sizes of the files as the installer added them up.
    const DWORD estimated = RegNumber(kUninstallKey, L"EstimatedSize");
    EXPECT_GE(estimated + 5, bytes / 1024);
    EXPECT_LE(estimated, bytes / 1024 + 5);

    for (const MenuEntry& entry : kMenuEntries) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(entry.key)));
        EXPECT_EQ(RegText(entry.key, nullptr), kMenuText);
        EXPECT_EQ(RegText(std::wstring(entry.key) + L"\\command", nullptr),
                  L"\"" + program + L"\" \"" + entry.placeholder + L"\"");
    }
}

// Nothing of an install is left: no folder, shortcut, uninstall entry or
// menu entry.
void ExpectNothingInstalled(const std::wstring& folder) {
    EXPECT_FALSE(Exists(folder)) << testing::PrintToString(folder);
    EXPECT_FALSE(Exists(ShortcutPath()));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    for (const MenuEntry& entry : kMenuEntries) EXPECT_FALSE(KeyExists(entry.key)) << testing::PrintToString(std::wstring(entry.key));
}

// A folder of the test with one file in it, removed at the end.
class TestFolder {
public:
    explicit TestFolder(const wchar_t* name) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + name;
        testsupport::RemoveTree(m_path);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
        HANDLE file = ::CreateFileW((m_path + L"\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(file);
    }
    ~TestFolder() { testsupport::RemoveTree(m_path); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

class Installer : public testing::Test {
protected:
    void SetUp() override { ::CoInitialize(nullptr); }
    // Whatever a failed test left installed goes, so the next test starts clean.
    void TearDown() override {
        if (KeyExists(kUninstallKey)) UninstallSilently();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        ::CoUninitialize();
    }
};

}  // namespace

// The silent install, the program it installed started from its folder and
// through each menu entry's command (a drive arrives as "C:\", its closing
// quote after a backslash), and the silent uninstall, which keeps the
// program's settings.
TEST_F(Installer, InstallsRegistersStartsAndUninstallsSilently) {
    const std::wstring folder = DefaultFolder();
    ASSERT_FALSE(Exists(folder)) << "the prefix is fresh";
    ASSERT_EQ(Install(OSTREVIN_SETUP), 0u);
    ExpectInstalled(folder, kVersion);

    const Shown plain = StartProgram(L"\"" + folder + L"\\Ostrevin.exe\"", false);
    EXPECT_TRUE(plain.appeared);
    EXPECT_EQ(plain.path, L"");

    const TestFolder surveyed(L"ostrevin menu test");
    for (const MenuEntry& entry : kMenuEntries) {
        const bool drive = std::wstring(entry.key).find(L"\\Drive\\") != std::wstring::npos;
        const std::wstring target = drive ? L"C:\\" : surveyed.path();
        SCOPED_TRACE(testing::PrintToString(std::wstring(entry.key)));
        std::wstring command = RegText(std::wstring(entry.key) + L"\\command", nullptr);
        const size_t at = command.find(entry.placeholder);
        ASSERT_NE(at, std::wstring::npos);
        command.replace(at, 2, target);
        const Shown shown = StartProgram(command, !drive);
        EXPECT_TRUE(shown.appeared);
        EXPECT_EQ(shown.path, target);
        if (!drive) {
            EXPECT_EQ(shown.status.rfind(L"Complete: 1 entries, 0 directories, 0 errors", 0), 0u) << shown.status;
        }
    }

    ASSERT_TRUE(MakeSettings());

    ASSERT_TRUE(UninstallSilently());
    ExpectNothingInstalled(folder);
    EXPECT_EQ(RegText(kSettingsKey, L"Kept"), L"yes") << "a silent uninstall keeps the settings";
}

// An install over an earlier one, of the same version or the next: with no
// folder given it goes into the earlier install's folder; given another
// folder, it moves there and the earlier copy goes. Either way one copy is
// left, of the second installer's version, and one uninstall removes it.
TEST_F(Installer, ASecondInstallReplacesTheFirstInPlaceOrMovesIt) {
    const std::wstring first = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Ostrevin first";
    const std::wstring moved = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Ostrevin moved";
    struct Case {
        const wchar_t* setup;
        std::wstring version;
        std::wstring folder;  // given to the second install; empty: none
    };
    const Case cases[] = {
        {OSTREVIN_SETUP, kVersion, L""},
        {OSTREVIN_NEXT_SETUP, OSTREVIN_NEXT_VERSION, L""},
        {OSTREVIN_NEXT_SETUP, OSTREVIN_NEXT_VERSION, moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.setup) + L" into " + c.folder));
        ASSERT_EQ(Install(OSTREVIN_SETUP, first), 0u);
        ASSERT_EQ(RegText(kUninstallKey, L"InstallLocation"), first);
        ASSERT_EQ(Install(c.setup, c.folder), 0u);

        const std::wstring expected = c.folder.empty() ? first : c.folder;
        ExpectInstalled(expected, c.version);
        EXPECT_FALSE(Exists(DefaultFolder()));
        if (expected != first) {
            EXPECT_FALSE(Exists(first)) << "the earlier copy is gone";
        }
        WIN32_FIND_DATAW found;
        int shortcuts = 0;
        HANDLE find = ::FindFirstFileW((ShellFolder(CSIDL_PROGRAMS) + L"\\*Ostrevin*").c_str(), &found);
        for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &found)) ++shortcuts;
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
        EXPECT_EQ(shortcuts, 1);

        ASSERT_TRUE(UninstallSilently());
        ExpectNothingInstalled(expected);
        EXPECT_FALSE(Exists(first));
    }
}

// An interactive uninstall asks whether the settings go too, and removes
// them only when the user agrees; everything else goes either way.
TEST_F(Installer, AnInteractiveUninstallRemovesTheSettingsOnlyWhenTheUserAgrees) {
    const struct {
        int answer;
        bool kept;
    } cases[] = {{IDNO, true}, {IDYES, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
        ASSERT_EQ(Install(OSTREVIN_SETUP), 0u);
        ASSERT_TRUE(MakeSettings());
        ASSERT_TRUE(UninstallInteractively(c.answer)) << "the uninstaller asked and ended";
        ExpectNothingInstalled(DefaultFolder());
        EXPECT_EQ(KeyExists(kSettingsKey), c.kept);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }
}
