// A stand-in for the tree-list window: answers TVM_INSERTITEMW with item
// numbers 1, 2, 3, ... and records every message it gets, with the fields
// of its records, in order. It also keeps the tree those messages build.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <memory>
#include <vector>

#include "TreeListSink.h"

namespace surveytest {

struct TreeMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    HTREEITEM item = nullptr;        // the new item (insert), the cell's item (set), lParam (expand)
    HTREEITEM parent = nullptr;      // insert
    HTREEITEM insertAfter = nullptr; // insert
    UINT mask = 0;
    UINT stateMask = 0;
    int cchTextMax = 0;
    int column = 0;                  // cChildren of a set
    std::wstring text;
    bool visible = false;            // the window counted as visible when the message came
};

struct TreeRow {
    HTREEITEM parent = nullptr;
    std::wstring cells[6];           // cells[0] is the row's own text
    std::vector<HTREEITEM> children;
    int expandCount = 0;
};

class RecordingTree {
public:
    // ansi: the window has an ANSI window procedure, which the survey
    // cannot call directly and reaches through sent messages.
    explicit RecordingTree(bool ansi = false);
    ~RecordingTree();
    RecordingTree(const RecordingTree&) = delete;
    RecordingTree& operator=(const RecordingTree&) = delete;

    HWND hwnd() const { return m_hwnd; }
    // The program's tree-list sink on this window.
    TreeListSink& sink() { return *m_sink; }
    // When false, nothing is recorded (for runs that only need answers).
    bool recording = true;

    const std::vector<TreeMessage>& messages() const { return m_messages; }
    const TreeRow& row(HTREEITEM item) const;   // TVI_ROOT for the top rows
    HTREEITEM Child(HTREEITEM parent, const std::wstring& name) const;  // null when absent
    std::vector<std::wstring> ChildNames(HTREEITEM parent) const;
    size_t itemCount() const { return m_next - 1; }
    void Clear();

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::unique_ptr<TreeListSink> m_sink;
    size_t m_next = 1;
    std::vector<TreeMessage> m_messages;
    std::map<HTREEITEM, TreeRow> m_rows;
};

}  // namespace surveytest
