// A comparison shown in the result view: the rows of the survey on view
// marked with their differences from an older survey. An added row's name
// is drawn green, a changed row's blue, a moved row's purple; the entries
// the older survey had and this one lacks come back as rows of their own
// (names in red) where they were. A "Change" column, added after the
// view's columns (which may come and go before it), says what
// changed ("added", "removed", "moved", "changed: EndOfFile, ..."), and a
// row's tooltip lists each changed field with its old and new value. With
// "differences only" the view shows only the differing rows, with their
// ancestors greyed.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "SurveyCompare.h"

class CRowRecords;
class CViewColumns;

// The rows under top as the entries of a survey, for a comparer: top's own
// first (its text is its path), each folder before its entries, with the
// view's texts and the records kept of them. Rows without a record below
// top (a comparison's removed rows) are left out.
std::function<bool(Survey::SavedEntry&)> ViewEntries(HWND tree, HTREEITEM top, const CViewColumns& columns,
                                                     const CRowRecords& records);

inline constexpr wchar_t kChangeCaption[] = L"Change";

// The text colours of the marks.
inline constexpr COLORREF kAddedColor = RGB(0, 128, 0);
inline constexpr COLORREF kChangedColor = RGB(0, 0, 192);
inline constexpr COLORREF kMovedColor = RGB(128, 0, 128);
inline constexpr COLORREF kRemovedColor = RGB(192, 0, 0);

class CCompareView {
public:
    struct Counts {
        size_t added = 0;
        size_t removed = 0;
        size_t moved = 0;
        size_t changed = 0;   // entries with changed fields (a moved one too)
    };

    // Marks the rows below top (the surveyed folder's row) with the
    // differences, each found by its path below the surveyed folder; a
    // comparison shown before is cleared first.
    Counts Show(HWND tree, HTREEITEM top, const std::vector<Survey::Difference>& differences);
    // Takes the marks, the removed rows and the "Change" column away.
    void Clear(HWND tree);
    bool shown() const { return m_shown; }

    // The tooltip of item's row: its kind and each changed field, old ->
    // new; null for a row without a difference.
    const wchar_t* TipOf(HTREEITEM item) const;

    // Shows only the rows with a difference and their ancestors (greyed,
    // and expanded), or every row again.
    void ShowDifferencesOnly(HWND tree, bool on);
    bool differencesOnly() const { return m_differencesOnly; }

private:
    struct Mark {
        Survey::Difference::Kind kind = Survey::Difference::Kind::Changed;
        std::wstring movedFrom;   // a moved entry's old path
        std::wstring fields;      // the changed fields' names, "A, B"
        std::wstring fieldLines;  // a line for each: "\nA: old -> new"
        std::wstring change;      // the "Change" column's text
        std::wstring tip;
    };

    Mark& MarkOf(HTREEITEM item, Survey::Difference::Kind kind);
    static void Describe(Mark& mark);
    static UINT CALLBACK FilterBits(HWND, HTREEITEM item, LPARAM, LPARAM self);

    std::unordered_map<HTREEITEM, Mark> m_marks;
    std::unordered_set<HTREEITEM> m_context;   // ancestors of marked rows
    std::vector<HTREEITEM> m_removedRows;      // inserted for the removed entries, parents first
    std::vector<HTREEITEM> m_expanded;         // expanded to show differences only
    bool m_shown = false;
    bool m_differencesOnly = false;
};
