// The columns the result view can show, and which of them it shows. Each
// has a stable id (ViewColumn) that the program's code uses; the control's
// column positions follow from which are shown, in the order of the ids.
// The six columns of an entry and the five of the totals hold texts the
// survey writes: the control keeps them while the column is shown, this
// class while it is hidden, so that showing it again brings them back. The
// columns of the record's fields (times, exact sizes, ids) hold nothing:
// the control asks for their texts (a TLCF_CALLBACKTEXT column), which are
// made from the rows' records when drawn, so they cost nothing per row.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fields.h"

class CRowRecords;
class TreeListCaller;

enum class ViewColumn : int {
    FileName,   // the six columns of an entry
    ShortName,
    CompleteSize,
    OnDiskSize,
    Attributes,
    ExtendedAttributes,
    TotalSize,  // the totals of a folder's subtree
    TotalOnDisk,
    Files,
    Folders,
    Share,      // the share of the parent
    Created,    // the record's fields
    Modified,
    Accessed,
    Changed,
    SizeBytes,
    AllocationBytes,
    FileIndex,
    FileId,
};
inline constexpr int kViewColumnCount = static_cast<int>(ViewColumn::FileId) + 1;
// The columns of the stored texts; the view shows exactly these at first.
inline constexpr int kStoredColumnCount = static_cast<int>(ViewColumn::Created);

struct ViewColumnInfo {
    const wchar_t* caption;
    int width;                 // pixels at 96 DPI
    int format;                // TLCOLINFOW fmt
    Survey::FieldId field;     // the record's field a column of the record shows
};
const ViewColumnInfo& InfoOf(ViewColumn column);

inline bool IsRecordColumn(ViewColumn column) { return column >= ViewColumn::Created; }

// A record column's text as the view shows it: a time in local time to the
// second, a size or the file index in decimal, the file id in hexadecimal;
// with exact, as the export writes it: times in UTC with their 100 ns.
// Empty for a row without a record (the surveyed folder's own).
void AppendRecordText(std::wstring& text, ViewColumn column, const CRowRecords& records, HTREEITEM item,
                      bool exact);

class CViewColumns {
public:
    CViewColumns();

    // The columns shown, a bit for each id; FileName always among them.
    uint32_t shown() const { return m_shown; }
    bool IsShown(ViewColumn column) const { return (m_shown >> static_cast<int>(column)) & 1; }
    static uint32_t DefaultShown() { return (1u << kStoredColumnCount) - 1; }
    static uint32_t AllColumns() { return (1u << kViewColumnCount) - 1; }

    // The control's position of a shown column, -1 for a hidden one; the
    // column at a position, -1 for none.
    int PositionOf(ViewColumn column) const;
    int ColumnAt(int position) const;

    // Gives an empty view (no columns yet) the shown columns.
    void AddTo(HWND tree) const;
    // Shows or hides a column of the view (FileName stays): a stored
    // column's texts move from the view to this class as it is hidden, and
    // back as it is shown. The width of a hidden column is kept for when
    // it is shown again.
    void Show(HWND tree, ViewColumn column, bool show);

    // A survey's text for a stored column: into the view's cell, or kept
    // here while the column is hidden.
    void SetText(const TreeListCaller& tree, HTREEITEM item, ViewColumn column, std::wstring_view text);
    // A stored column's text of item, shown or hidden.
    std::wstring TextOf(HWND tree, HTREEITEM item, ViewColumn column) const;
    // The view was emptied: the hidden columns' texts go.
    void ClearRows();

    // Widths in pixels at 96 DPI, by id: read from the view for the shown
    // columns, kept for the hidden ones.
    std::vector<int> Widths(HWND tree) const;
    void SetWidths(std::vector<int> widths) { m_widths = std::move(widths); }

private:
    // The texts of one hidden stored column, by item number.
    class HiddenTexts {
    public:
        void Set(HTREEITEM item, std::wstring_view text);
        std::wstring_view Get(HTREEITEM item) const;
        void Clear();

    private:
        struct Slot {
            size_t start = 0;
            size_t length = 0;
        };
        std::vector<Slot> m_slots;
        std::wstring m_chars;
    };

    void AddColumn(HWND tree, ViewColumn column) const;

    uint32_t m_shown;
    std::vector<int> m_widths;   // by id, pixels at 96 DPI
    std::array<HiddenTexts, kStoredColumnCount> m_hidden;
};
