// The survey's rows in a tree-list window: the sink that turns them into
// the tree-list's messages, and the drawing policy while they go in.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "RowSink.h"

// A tree-list item as the survey names a row, and back.
inline Survey::RowId RowOf(HTREEITEM item) { return static_cast<Survey::RowId>(reinterpret_cast<ULONG_PTR>(item)); }
inline HTREEITEM ItemOf(Survey::RowId row) { return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(row)); }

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

class CRowOrder;
class CRowFinder;
class CRowRecords;
class CViewColumns;

// The columns of a subtree's totals, after the six, and the share of the
// parent's bytes on disk, drawn as a bar.
constexpr int kFirstTotalColumn = 6;
constexpr int kShareColumn = 10;

// The tree-list sink: a row is inserted with its name as the last child of
// its parent and gets its short name (when it has one) at once, and columns
// 5, 2, 3 and 4 when it is done (a directory after its entries); a
// complete listing expands its parent row. With an order, every row's exact
// values go to it, and a directory's rows are put in its order when the
// directory is done. With a finder, every row's facts go to it as well,
// and with records every row's record. With columns, the texts go to the
// columns shown where they are (or are kept for hidden ones); without, the
// view has the columns it has at first.
// Behind a TotalingSink a file's row gets its own sizes
// in the total columns at once, a directory's row its totals when its
// subtree is done, and then every row directly below it its share.
class TreeListSink : public Survey::RowSink {
public:
    explicit TreeListSink(HWND treeList, CRowOrder* order = nullptr, CRowFinder* finder = nullptr,
                          CRowRecords* records = nullptr, CViewColumns* columns = nullptr);
    HWND window() const { return m_tree.window(); }

    Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override;
    void ListingComplete(Survey::RowId parent) override;
    void DirectoryDone(Survey::RowId row, const Survey::SurveyRow& texts) override;
    void SubtreeDone(Survey::RowId row, const Survey::SurveyRow& texts,
                     const std::vector<Survey::ChildShare>& children) override;

    // Inserts a row with the given text as the last child of parent.
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent);

private:
    void SetColumns(HTREEITEM item, const Survey::SurveyRow& row);
    void SetTotalColumns(HTREEITEM item, const Survey::SurveyRow& row);
    void SetColumn(HTREEITEM item, int column, std::wstring_view text);
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return m_tree.Send(message, wParam, lParam); }

    TreeListCaller m_tree;
    CRowOrder* m_order;
    CRowFinder* m_finder;
    CRowRecords* m_records;
    CViewColumns* m_columns;
    std::wstring m_share;
};

// Keeps a visible tree-list from drawing while a survey's rows go in (each
// row would otherwise redraw it); it is drawn once when the pause ends.
// Whoever paces the survey may draw it now and then meanwhile.
class DrawingPause {
public:
    explicit DrawingPause(HWND treeList);
    ~DrawingPause();
    DrawingPause(const DrawingPause&) = delete;
    DrawingPause& operator=(const DrawingPause&) = delete;

private:
    HWND m_tree = nullptr;
};
