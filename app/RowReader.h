// Reading the rows of a TreeList window through its own messages, and
// writing them as lines of separated fields. Works on any TreeList: it
// needs nothing but the messages of the control's public header.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TreeListSink.h"
#include "TextRowSink.h"

namespace RowText {

// One field, quoted where it must be (shared with the console survey).
using Survey::AppendField;

// Appends the fields separated by `separator`, then CR LF.
void AppendLine(std::wstring& text, const std::vector<std::wstring>& fields, wchar_t separator);

}  // namespace RowText

// Which rows a walk visits.
enum class RowScope {
    All,                   // every row of the tree, collapsed ones included
    Selected,              // the selected rows
    SelectedWithSubtrees,  // the selected rows and all their descendants
};

// Reads a TreeList's rows. The fields of a row are its full path (the texts
// of its ancestors and its own, joined by backslashes), then the texts of
// every column: the item's own text, then the cells of columns 1 and up.
class CRowReader {
public:
    // The text of the cell of item in column (1 and up) where the caller
    // has it (true), instead of the text the control holds or shows.
    using CellText = std::function<bool(HTREEITEM item, int column, std::wstring& text)>;

    // With shownOnly, a walk leaves out the rows the control hides
    // (TLM_SETITEMVIEW, TLM_FILTERITEMS) and, below them, their subtrees.
    explicit CRowReader(HWND treeList, bool shownOnly = false, CellText cellText = {});

    // "Path" and the header text of every column.
    std::vector<std::wstring> HeaderFields();

    // Calls visit with the fields of every row of scope, in tree order; a
    // row is visited once even when it lies in two selected subtrees.
    // Stops when visit returns false; returns false then.
    using Visit = std::function<bool(const std::vector<std::wstring>& fields)>;
    bool ForEachRow(RowScope scope, const Visit& visit);

    // Whether any row is selected.
    bool HasSelection();

    // The full path of one row (as the first field of its fields).
    std::wstring PathOf(HTREEITEM item);

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    HTREEITEM Next(HTREEITEM item, UINT code);
    // The item, or the first of its later siblings, that a walk takes.
    HTREEITEM Taken(HTREEITEM item);
    // Whether the item or an ancestor is hidden (a shown-only walk).
    bool HiddenFromWalk(HTREEITEM item);
    void ReadText(HTREEITEM item, int column, std::wstring& out);
    // Reads item's texts into m_fields, with its path made from the path
    // of its parent (the first parentLength characters of m_path).
    void ReadRow(HTREEITEM item, size_t parentLength, bool topLevel);
    // Sets m_path to the path of item's parent.
    void SetParentPath(HTREEITEM item);
    // Visits top and its descendants; m_path holds the path of top's parent.
    bool VisitSubtree(HTREEITEM top, bool topLevel, const Visit& visit, HTREEITEM* last);

    TreeListCaller m_tree;
    int m_columns;              // columns read: at least the item's own text
    std::wstring m_path;
    std::vector<std::wstring> m_fields;
    std::vector<wchar_t> m_buffer;
    bool m_mayHaveChildren = true;   // of the item whose text was read last
    bool m_shownOnly;
    CellText m_cellText;
};
