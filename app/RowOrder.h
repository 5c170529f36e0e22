// The order of the result view's rows: a click on a column's header sorts
// the rows under every directory by that column, a second click reverses
// the order, a third gives back the order the query listed them in. Sizes,
// attributes and extended-attribute lengths sort by their exact values
// (kept here for every row as the survey adds it), names in the platform's
// file-name order (ordinal, ignoring case); equal rows keep their listing
// order. The totals of a folder's subtree sort by their exact values too,
// a file by its own sizes among them (it counts no files or folders), and
// the share of the parent as the bytes on disk it is made of. Folders and
// files are not separated unless "Folders first" is on. The fields of the
// record (times, exact sizes, the file index and id) sort by their values
// in the rows' records. Columns are named by their ids (ViewColumn); with
// the view's columns given, the header and the texts are found at the
// columns' positions, else at the positions of the first columns.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RowSink.h"

class CRowRecords;
class CViewColumns;

class CRowOrder {
public:
    enum class Direction { Listing, Ascending, Descending };

    // Forgets every row (the view was emptied); the chosen order stays, so
    // that the next survey's rows are sorted too.
    void ClearRows();
    // Keeps the exact values of a row as it is added.
    void AddRow(HTREEITEM item, const Survey::SurveyRow& row);
    // Keeps the totals of a folder's subtree as they are known.
    void SetTotals(HTREEITEM item, const Survey::SubtreeTotals& totals);
    // Where the view's columns are and the rows' records, for the columns
    // that sort by them.
    void UseColumns(const CViewColumns* columns, const CRowRecords* records) {
        m_columns = columns;
        m_records = records;
    }

    // The header was clicked on column: the next direction for it (a new
    // column starts ascending), applied to every row.
    void Click(HWND tree, int column);
    // The column is no longer shown: rows sorted by it go back to the
    // listing order.
    void ColumnHidden(HWND tree, int column);
    // Gives back the listing order (folders among files again).
    void ShowListingOrder(HWND tree);
    void SetFoldersFirst(HWND tree, bool on);
    bool foldersFirst() const { return m_foldersFirst; }
    int column() const { return m_column; }
    Direction direction() const { return m_direction; }
    // When the row was added, counted from 1 (0: not added by a survey):
    // rows sort by it in the listing order. The item numbers do not tell,
    // as the control hands out the numbers of deleted items again.
    uint32_t AddedAt(HTREEITEM item) const { return FactsOf(item).order; }
    // Whether the rows are shown in another than the listing order.
    bool sorted() const { return m_direction != Direction::Listing || m_foldersFirst; }

    // Sorts parent's children (not below them): a directory whose listing
    // has just been read, while a survey runs.
    void SortChildren(HWND tree, HTREEITEM parent);
    // A survey under top has ended: top's own rows, which no directory's
    // end sorted, are put in order, and the texts read for sorting go.
    void SurveyDone(HWND tree, HTREEITEM top);
    // Sorts every row, and shows the direction in the header.
    void SortAll(HWND tree);

private:
    struct Facts {
        long long size = -1;
        long long onDisk = -1;
        uint32_t attributes = 0;
        uint32_t eaSize = 0;
        uint32_t order = 0;   // when the row was added
        uint32_t folder = 0;  // 1 + the index of the folder's totals in m_folders; 0 for none
    };
    struct FolderTotals {
        long long bytes = 0;
        long long onDisk = 0;
        long long files = 0;
        long long folders = 0;
    };

    void Sort(HWND tree, HTREEITEM parent, bool recursive);
    void ReadTexts(HWND tree, HTREEITEM parent, bool recursive);
    void ForgetTexts();
    void ShowDirection(HWND tree) const;
    const Facts& FactsOf(HTREEITEM item) const;
    int Compare(HTREEITEM a, HTREEITEM b) const;
    // The value a row sorts by in a column of numbers.
    long long NumberIn(int column, const Facts& facts) const;
    static int CALLBACK CompareRows(HWND, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, LPARAM self);
    // The view's position of a column, -1 when it is not shown.
    int PositionOf(int column) const;

    std::vector<Facts> m_facts;          // by item number
    std::vector<FolderTotals> m_folders; // the folders' totals, as they were done
    uint32_t m_added = 0;
    std::vector<std::wstring> m_texts;   // by item number, read for a sort by a text column
    int m_column = -1;
    Direction m_direction = Direction::Listing;
    bool m_foldersFirst = false;
    const CViewColumns* m_columns = nullptr;
    const CRowRecords* m_records = nullptr;
};
