// Finding and filtering the survey's rows. The finder keeps, for every row
// as the survey adds it, the facts a query asks about (the name, the
// attribute bits, the extended-attribute length, whether a directory's
// listing could be read), so that a query over a million rows reads no
// texts back from the view. It walks the view only for the tree's order,
// which a sort changes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RowSink.h"

// A name pattern: text found anywhere in a name (with "Whole name", the
// whole name), or, when it holds * or ?, a pattern the whole name must
// match as the platform matches file names: * any run of characters, ?
// one character, and "*.*" every name. Case is ignored unless matchCase.
class CNamePattern {
public:
    CNamePattern() = default;
    CNamePattern(std::wstring_view pattern, bool matchCase, bool wholeName);
    bool empty() const { return m_pattern.empty(); }
    bool Matches(std::wstring_view name) const;

private:
    wchar_t Fold(wchar_t c) const;
    bool Wildcard(std::wstring_view name) const;

    std::wstring m_pattern;   // folded when case is ignored
    bool m_matchCase = false;
    bool m_wholeName = false;
    bool m_wildcards = false;
    bool m_everything = false;
};

// What a row must be besides its name: every one of the chosen attribute
// bits, extended attributes, a directory that could not be read.
struct RowConditions {
    uint32_t attributes = 0;          // FILE_ATTRIBUTE_ bits
    bool extendedAttributes = false;  // an extended-attribute length above 0 (a reparse tag is none)
    bool unreadable = false;          // a directory whose listing failed (a link not followed is none)
    bool any() const { return attributes || extendedAttributes || unreadable; }
};

// The attribute labels a query can ask for, in the order they are offered.
struct AttributeLabel {
    uint32_t bit;
    const wchar_t* label;
};
inline constexpr AttributeLabel kQueryAttributes[] = {
    {FILE_ATTRIBUTE_READONLY, L"Read only"},   {FILE_ATTRIBUTE_HIDDEN, L"Hidden"},
    {FILE_ATTRIBUTE_SYSTEM, L"System"},        {FILE_ATTRIBUTE_DIRECTORY, L"Directory"},
    {FILE_ATTRIBUTE_ARCHIVE, L"Archive"},      {FILE_ATTRIBUTE_TEMPORARY, L"Temporary"},
    {FILE_ATTRIBUTE_SPARSE_FILE, L"Sparse"},   {FILE_ATTRIBUTE_REPARSE_POINT, L"Reparse point"},
    {FILE_ATTRIBUTE_COMPRESSED, L"Compressed"}, {FILE_ATTRIBUTE_OFFLINE, L"Offline"},
    {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, L"Not content indexed"}, {FILE_ATTRIBUTE_ENCRYPTED, L"Encrypted"},
};

struct RowQuery {
    CNamePattern name;
    RowConditions conditions;
    bool empty() const { return name.empty() && !conditions.any(); }
};

class CRowFinder {
public:
    // The view was emptied: every row and the filter are forgotten.
    void ClearRows();
    // The survey's calls for each row (see Survey::RowSink).
    void AddRow(HTREEITEM item, const Survey::SurveyRow& row);
    void ListingComplete(HTREEITEM item);
    void DirectoryDone(HTREEITEM item);
    // The survey is stopping: the listings it cuts from now on are not
    // unreadable ones.
    void SurveyStopping() { m_stopping = true; }

    // Whether the row of item matches; a row the survey did not add (the
    // surveyed folder's own) matches nothing.
    bool Matches(HTREEITEM item, const RowQuery& query) const;

    // The next match after `from` (the previous one, backward) in the
    // tree's order across every row, collapsed or not; with a filter on,
    // only among the rows it shows. From null: the first (last) match. The
    // search wraps round once, and says so in *wrapped. Null: no match.
    HTREEITEM Find(HWND tree, HTREEITEM from, bool backward, const RowQuery& query, bool* wrapped) const;

    // Shows only the matching rows and, greyed, their ancestors; the
    // collapsed ancestors of matches are expanded. The selection, the first
    // row and the expansion of the view without a filter are kept for
    // ClearFilter. Returns the number of matches.
    size_t ApplyFilter(HWND tree, const RowQuery& query);
    // Shows the whole tree again as it was before the filter.
    void ClearFilter(HWND tree);
    bool filtering() const { return m_filtering; }

private:
    struct Facts {
        uint32_t nameStart = 0;
        uint16_t nameLength = 0;
        uint8_t flags = 0;           // kKnown, kDirectory, kListed, kUnreadable
        uint32_t attributes = 0;
        uint32_t eaSize = 0;
    };
    // What the filter makes of a row (m_marks by item number).
    enum Mark : uint8_t { kHidden = 0, kContext = 1, kMatch = 2 };

    const Facts* FactsOf(HTREEITEM item) const;
    Facts* FactsFor(HTREEITEM item);
    bool Shown(HTREEITEM item) const;
    static UINT CALLBACK FilterBits(HWND, HTREEITEM item, LPARAM, LPARAM self);

    std::vector<Facts> m_facts;          // by item number
    std::vector<wchar_t> m_names;        // every name, one after another
    std::vector<uint8_t> m_marks;        // by item number, while filtering
    bool m_filtering = false;
    bool m_stopping = false;
    // The view before the filter, and the rows the filter expanded.
    HTREEITEM m_selectedBefore = nullptr;
    HTREEITEM m_topBefore = nullptr;
    std::vector<HTREEITEM> m_expandedByFilter;
};
