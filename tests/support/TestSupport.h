// Test support shared by all test programs: running modal loops with a
// script, catching message boxes, pumping messages.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs `body` from inside the current thread's next modal loop (a thread
// timer fires once the loop pumps). The body must end that loop itself.
void RunInNextModalLoop(std::function<void()> body);

// Catches every message box this thread shows while it lives, records its
// caption and text, and answers it with OK.
class MessageBoxCatcher {
public:
    struct Box {
        std::wstring caption;
        std::wstring text;
    };
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    const std::vector<Box>& boxes() const { return m_boxes; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp);
    HHOOK m_hook;
    std::vector<Box> m_boxes;
};

// Dispatches every queued message of this thread.
void PumpMessages();

std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);

}  // namespace testsupport
