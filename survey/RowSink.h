// Where the rows of a survey go. The walker builds each row's texts once
// and hands them to a sink: the tree-list sink turns them into the
// tree-list's messages, the text sink into lines of CSV, TSV or JSON.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string_view>

namespace Survey {

// One row with its six column texts, in column order. Every view ends
// where a terminating zero follows it (the tree-list reads them as C texts).
struct SurveyRow {
    std::wstring_view path;        // the entry's full path
    size_t depth = 0;              // 0 for the surveyed directory's own row, 1 for its entries
    bool directory = false;        // its entries follow (a directory's texts are final all the same)
    std::wstring_view cells[6];    // name, short name, size, on-disk size, attributes, extended attributes
};

// The walker calls, for each row in the order of the walk: AddRow; for a
// directory, the rows of its entries, ListingComplete when its listing was
// read to the end (not when it failed or the survey stopped), then
// DirectoryDone.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Adds row as the last child of parent; the result names it as a parent
    // in later calls.
    virtual HTREEITEM AddRow(HTREEITEM parent, const SurveyRow& row) = 0;
    virtual void ListingComplete(HTREEITEM parent) = 0;
    virtual void DirectoryDone(HTREEITEM item, const SurveyRow& row) = 0;
};

// Sends messages to a tree-list. One of this thread with a Unicode window
// procedure gets them by a direct call of that procedure: a row takes
// several messages, and the system's dispatch of a sent message costs more
// than the control's own work on some systems.
class TreeListCaller {
public:
    explicit TreeListCaller(HWND treeList);
    HWND window() const { return m_window; }
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    HWND m_window;
    WNDPROC m_proc = nullptr;  // called directly when set, else messages are sent
};

// The tree-list sink: a row is inserted with its name as the last child of
// its parent and gets its short name (when it has one) at once, and columns
// 5, 2, 3 and 4 when it is done (a directory after its entries); a
// complete listing expands its parent row.
class TreeListSink : public RowSink {
public:
    explicit TreeListSink(HWND treeList);
    HWND window() const { return m_tree.window(); }

    HTREEITEM AddRow(HTREEITEM parent, const SurveyRow& row) override;
    void ListingComplete(HTREEITEM parent) override;
    void DirectoryDone(HTREEITEM item, const SurveyRow& row) override;

    // Inserts a row with the given text as the last child of parent.
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent);

private:
    void SetColumns(HTREEITEM item, const SurveyRow& row);
    void SetColumn(HTREEITEM item, int column, std::wstring_view text);
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return m_tree.Send(message, wParam, lParam); }

    TreeListCaller m_tree;
};

}  // namespace Survey
