/*
 * Helpers for tests that drive real windows, the clipboard and folders. A test blocked in a modal
 * dialog is steered through a timer: RunInNextModalLoop stores one function, and the dialog's own
 * message loop runs it. DialogCatcher hooks the current thread and answers owned dialogs with OK
 * while noting their texts. The pending function and the active catcher are kept in globals that
 * the static callbacks can reach, so there is room for one of each.
 */
#include "TestSupport.h"

#include <cstdlib>

namespace testsupport {

namespace {

std::function<void()>* g_pendingBody = nullptr;

void CALLBACK RunPendingBody(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // Cleared before the call, so that the body may itself schedule another one without deleting
    // the function that is running.
    std::function<void()>* body = g_pendingBody;
    g_pendingBody = nullptr;
    if (body) {
        (*body)();
        delete body;
    }
}

DialogCatcher* g_catcher = nullptr;

}  // namespace

void RunInNextModalLoop(std::function<void()> body) {
    // A body that has not run yet is dropped. Its timer still fires and may run the new body; the
    // other timer then finds null.
    delete g_pendingBody;
    g_pendingBody = new std::function<void()>(std::move(body));
    ::SetTimer(nullptr, 0, 1, RunPendingBody);
}

// EndDialog only marks the dialog as finished; the posted WM_NULL gives its loop a message to wake
// up for.
void EndModal(HWND dialog, INT_PTR result) {
    ::EndDialog(dialog, result);
    ::PostMessageW(dialog, WM_NULL, 0, 0);
}

DialogCatcher::DialogCatcher() {
    g_catcher = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
}

DialogCatcher::~DialogCatcher() {
    ::UnhookWindowsHookEx(m_hook);
    g_catcher = nullptr;
}

LRESULT CALLBACK DialogCatcher::Hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && g_catcher) {
        HWND hwnd = reinterpret_cast<HWND>(wp);
        // Only owned dialogs: the dialog under test has no owner.
        if (ClassName(hwnd) == L"#32770" && ::GetWindow(hwnd, GW_OWNER)) {
            // A message box's text is its static control 0xFFFF.
            HWND text = ::GetDlgItem(hwnd, 0xFFFF);
            // The OK that follows is posted, not sent, so the box can finish activating before it
            // closes.
            g_catcher->m_boxes.push_back({WindowText(hwnd), text ? WindowText(text) : std::wstring()});
            ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        }
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return L"<clipboard busy>";
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

std::wstring WindowText(HWND hwnd) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(hwnd, text, 1024);
    return text;
}

std::wstring ControlText(HWND hwnd) {
    // One more than the length, for the terminator that WM_GETTEXT writes but does not count: for
    // abc, 4 characters are allocated and resize leaves 3.
    std::wstring text(static_cast<size_t>(::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(
        ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring ClassName(HWND hwnd) {
    wchar_t name[256] = {};
    ::GetClassNameW(hwnd, name, 256);
    return name;
}

HWND WaitForDialogOf(DWORD pid, const wchar_t* caption, int controlId, DWORD timeoutMs) {
    // With a timeout of 0 the windows are not searched at all.
    for (const ULONGLONG start = ::GetTickCount64(); ::GetTickCount64() - start < timeoutMs; ::Sleep(100)) {
        HWND candidate = nullptr;
        while ((candidate = ::FindWindowExW(nullptr, candidate, L"#32770", caption)) != nullptr) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(candidate, &owner);
            if (owner == pid && ::IsWindowVisible(candidate) && ::GetDlgItem(candidate, controlId)) return candidate;
        }
    }
    return nullptr;
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A junction or directory link is removed as a link, without entering it, so its
            // target keeps its contents.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(child);
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(child.c_str());
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(path.c_str());
}

// The text 5-9 gives 5 to 9, and 7 alone gives 7 to 7. With 0, 9-5 or text that is no number the
// defaults apply, where first 1 and count 20 mean 1 to 20, both ends included.
SeedRange SeedsFromEnvironment(const char* variable, uint32_t first, uint32_t count) {
    if (const char* range = std::getenv(variable)) {
        char* end = nullptr;
        const unsigned long from = std::strtoul(range, &end, 10);
        const unsigned long to = (end && *end == '-') ? std::strtoul(end + 1, nullptr, 10) : from;
        if (from > 0 && to >= from) return {static_cast<uint32_t>(from), static_cast<uint32_t>(to)};
    }
    return {first, first + count - 1};
}

}  // namespace testsupport
