// Test support shared by all test programs: running modal loops with a
// script, catching message boxes, pumping messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs `body` from inside the current thread's next modal loop (a thread
// timer fires once the loop pumps). The body must end that loop itself.
void RunInNextModalLoop(std::function<void()> body);

// Ends a modal dialog from inside its loop, and wakes the loop so that it
// notices at once.
void EndModal(HWND dialog, INT_PTR result);

// Catches every owned dialog box (message boxes included) that this thread shows
// while it lives, records its caption and, for a message box, its text, and
// answers it with OK.
class DialogCatcher {
public:
    struct Box {
        std::wstring caption;
        std::wstring text;  // empty for a dialog that is not a message box
    };
    DialogCatcher();
    ~DialogCatcher();
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;

    const std::vector<Box>& boxes() const { return m_boxes; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp);
    HHOOK m_hook;
    std::vector<Box> m_boxes;
};

// Dispatches every queued message of this thread.
void PumpMessages();

// The text on the clipboard ("<clipboard busy>" when it cannot be opened).
std::wstring ClipboardText();

std::wstring WindowText(HWND hwnd);
// The text of a control of another process (an edit box's text is not its
// window name, which GetWindowText reads there): asked with WM_GETTEXT.
std::wstring ControlText(HWND hwnd);
std::wstring ClassName(HWND hwnd);

// The shown dialog of the process `pid` with this caption, once its
// control `controlId` is made; null when none has appeared after timeoutMs.
HWND WaitForDialogOf(DWORD pid, const wchar_t* caption, int controlId, DWORD timeoutMs = 30000);

// Removes a folder with everything in it (read-only entries too).
void RemoveTree(const std::wstring& path);

// The seeds a randomized test runs: "first-last" (or one seed) from the
// environment variable when it is set (the soaks set it), else
// first..first+count-1.
struct SeedRange {
    uint32_t first;
    uint32_t last;
};
SeedRange SeedsFromEnvironment(const char* variable, uint32_t first, uint32_t count);

}  // namespace testsupport
