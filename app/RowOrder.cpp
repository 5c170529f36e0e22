/*
 * Sorts the rows of a tree-list by handing the view a compare callback that is answered from facts
 * kept here by item number. Clicks and option changes set the column, direction or folders-first
 * state and then go through SortAll to Sort, which sends the view the message; the view calls
 * CompareRows back for pairs of rows. Columns 0 and 1 compare texts, which are read from the view
 * before the sort and dropped later; the others compare stored numbers or go to m_records. Ties
 * fall back to the order in which rows were added, so listing order is simply a sort in which
 * every pair ties on the column.
 */
#include "RowOrder.h"

#include <algorithm>
#include <iterator>

#include "RowRecords.h"
#include "TreeList.h"
#include "ViewColumns.h"

namespace {

size_t NumberOf(HTREEITEM item) { return static_cast<size_t>(reinterpret_cast<ULONG_PTR>(item)); }

HTREEITEM Next(HWND tree, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

template <class T>
int Order(T a, T b) {
    // Compares instead of subtracting, since a difference of two 64-bit sizes could overflow or be
    // cut when returned as an int.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Shrinking gives the memory back as well. The column, direction and folders-first setting stay,
// so they also apply to the rows added next.
void CRowOrder::ClearRows() {
    m_facts.clear();
    m_facts.shrink_to_fit();
    m_folders.clear();
    m_folders.shrink_to_fit();
    ForgetTexts();
    m_added = 0;
}

void CRowOrder::AddRow(HTREEITEM item, const Survey::SurveyRow& row) {
    const size_t n = NumberOf(item);
    // TVI_ROOT is a pseudo-handle with a huge value; used as an index it would ask for an enormous
    // vector.
    if (n == 0 || n == NumberOf(TVI_ROOT)) return;
    if (n >= m_facts.size()) m_facts.resize(n + 1);
    Facts& facts = m_facts[n];
    facts.size = row.sizeBytes;
    facts.onDisk = row.onDiskBytes;
    facts.attributes = static_cast<uint32_t>(row.attributes);
    facts.eaSize = static_cast<uint32_t>(row.eaSize);
    facts.order = ++m_added;
}

void CRowOrder::SetTotals(HTREEITEM item, const Survey::SubtreeTotals& totals) {
    const size_t n = NumberOf(item);
    if (n == 0 || n == NumberOf(TVI_ROOT)) return;
    if (n >= m_facts.size()) m_facts.resize(n + 1);
    Facts& facts = m_facts[n];
    // facts.folder is an index plus one, with 0 meaning no totals yet: the first folder gets 1 and
    // lives in m_folders[0]. Later totals for the same row overwrite that entry.
    if (facts.folder == 0) {
        m_folders.emplace_back();
        facts.folder = static_cast<uint32_t>(m_folders.size());
    }
    FolderTotals& folder = m_folders[facts.folder - 1];
    folder.bytes = totals.bytes;
    folder.onDisk = totals.onDisk;
    folder.files = static_cast<long long>(totals.files);
    folder.folders = static_cast<long long>(totals.folders);
}

void CRowOrder::Click(HWND tree, int column) {
    if (column != m_column) {
        m_column = column;
        m_direction = Direction::Ascending;
    } else {
        // Repeated clicks on one column go ascending, descending, listing order, then ascending
        // again.
        m_direction = m_direction == Direction::Ascending    ? Direction::Descending
                      : m_direction == Direction::Descending ? Direction::Listing
                                                             : Direction::Ascending;
    }
    SortAll(tree);
}

void CRowOrder::ColumnHidden(HWND tree, int column) {
    if (column != m_column || m_direction == Direction::Listing) return;
    // m_column is left as it is, so the next click on that column starts with ascending.
    m_direction = Direction::Listing;
    SortAll(tree);
}

// Columns are identified by their ViewColumn number here, while the view's messages take a
// position, which may differ once m_columns is set.
int CRowOrder::PositionOf(int column) const {
    return m_columns ? m_columns->PositionOf(static_cast<ViewColumn>(column)) : column;
}

void CRowOrder::ShowListingOrder(HWND tree) {
    m_direction = Direction::Listing;
    m_foldersFirst = false;
    SortAll(tree);
}

void CRowOrder::SetFoldersFirst(HWND tree, bool on) {
    m_foldersFirst = on;
    SortAll(tree);
}

void CRowOrder::SortChildren(HWND tree, HTREEITEM parent) {
    if (sorted()) Sort(tree, parent, false);
}

// SortChildren leaves the texts it read in m_texts, so they are released here, after the last sort
// of the survey.
void CRowOrder::SurveyDone(HWND tree, HTREEITEM top) {
    SortChildren(tree, top);
    ForgetTexts();
}

// The texts must outlive the sort, because Compare reads them while the view handles the message.
void CRowOrder::SortAll(HWND tree) {
    Sort(tree, TVI_ROOT, true);
    ForgetTexts();
    ShowDirection(tree);
}

// The texts read for sorting are not kept: the next sort reads them afresh.
void CRowOrder::ForgetTexts() {
    m_texts.clear();
    m_texts.shrink_to_fit();
}

void CRowOrder::Sort(HWND tree, HTREEITEM parent, bool recursive) {
    // The texts have to be in place before the message is sent: Compare never asks the view, and
    // takes a row without a text as empty.
    if (m_direction != Direction::Listing && (m_column == 0 || m_column == 1)) ReadTexts(tree, parent, recursive);
    TLSORTCB sort{};
    sort.hParent = parent;
    sort.lpfnCompare = CompareRows;
    sort.lParam = reinterpret_cast<LPARAM>(this);
    ::SendMessageW(tree, TLM_SORTBYFUNCTION, recursive ? TRUE : FALSE, reinterpret_cast<LPARAM>(&sort));
}

// The texts of the sort's column for the rows to be sorted: parent's
// children, and with recursive every row below parent.
void CRowOrder::ReadTexts(HWND tree, HTREEITEM parent, bool recursive) {
    wchar_t buffer[1024];
    for (HTREEITEM item = Next(tree, parent, TVGN_CHILD); item;) {
        const size_t n = NumberOf(item);
        // Sized for all known rows at once where possible, to avoid growing again for each row.
        if (n >= m_texts.size()) m_texts.resize(std::max(n + 1, m_facts.size()));
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | (m_column ? TLIF_COLUMN : 0);
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = static_cast<int>(std::size(buffer));
        // With TLIF_COLUMN set, cChildren carries the position of the column whose text is wanted.
        tv.cChildren = PositionOf(m_column);
        buffer[0] = L'\0';
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        // The view may point pszText at text of its own instead of filling the buffer, so the
        // result is taken from pszText.
        m_texts[n] = tv.pszText ? tv.pszText : L"";
        // Depth first below parent: the first child, else the next sibling
        // of the row or of its nearest ancestor below parent that has one.
        HTREEITEM next = recursive ? Next(tree, item, TVGN_CHILD) : nullptr;
        // With A holding A1, followed by B, the walk goes A, A1, then up to A and on to B. Without
        // recursive, the loop runs once and yields just the next sibling.
        for (HTREEITEM up = item; !next && up && up != parent; up = Next(tree, up, TVGN_PARENT)) {
            next = Next(tree, up, TVGN_NEXT);
            if (!recursive) break;
        }
        item = next;
    }
}

// The column's header shows the direction with the platform's sort arrow.
void CRowOrder::ShowDirection(HWND tree) const {
    const auto columns = static_cast<int>(::SendMessageW(tree, TLM_GETCOLTOTAL, 0, 0));
    const int sorted = PositionOf(m_column);
    for (int c = 0; c < columns; ++c) {
        TLCOLINFOW info{};
        info.mask = TLCI_FORMAT;
        if (!::SendMessageW(tree, TLM_GETCOLINFOW, c, reinterpret_cast<LPARAM>(&info))) continue;
        // Both arrows are cleared on every column, since the previous sort may have marked another
        // one; a format that comes out unchanged is not sent back.
        int fmt = info.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == sorted && m_direction == Direction::Ascending) fmt |= HDF_SORTUP;
        if (c == sorted && m_direction == Direction::Descending) fmt |= HDF_SORTDOWN;
        if (fmt == info.fmt) continue;
        info.fmt = fmt;
        ::SendMessageW(tree, TLM_SETCOLINFOW, c, reinterpret_cast<LPARAM>(&info));
    }
}

const CRowOrder::Facts& CRowOrder::FactsOf(HTREEITEM item) const {
    static const Facts none;
    const size_t n = NumberOf(item);
    return n < m_facts.size() ? m_facts[n] : none;
}

int CRowOrder::Compare(HTREEITEM a, HTREEITEM b) const {
    const Facts& x = FactsOf(a);
    const Facts& y = FactsOf(b);
    // Decided before the direction is applied, so folders stay on top in a descending sort and in
    // listing order too.
    if (m_foldersFirst) {
        const bool folderX = (x.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool folderY = (y.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folderX != folderY) return folderX ? -1 : 1;
    }
    int c = 0;
    if (m_direction != Direction::Listing) {
        switch (m_column) {
        case 0:
        case 1: {
            static const std::wstring empty;
            const size_t i = NumberOf(a), j = NumberOf(b);
            const std::wstring& s = i < m_texts.size() ? m_texts[i] : empty;
            const std::wstring& t = j < m_texts.size() ? m_texts[j] : empty;
            // The call returns 1, 2 or 3 for less, equal or greater; taking away CSTR_EQUAL, which
            // is 2, gives -1, 0 or 1.
            c = ::CompareStringOrdinal(s.c_str(), static_cast<int>(s.size()), t.c_str(), static_cast<int>(t.size()),
                                       TRUE) -
                CSTR_EQUAL;
            break;
        }
        default:
            if (IsRecordColumn(static_cast<ViewColumn>(m_column)))
                c = m_records ? m_records->Compare(a, b, InfoOf(static_cast<ViewColumn>(m_column)).field) : 0;
            else
                c = Order(NumberIn(m_column, x), NumberIn(m_column, y));
            break;
        }
        // Only the column's result is reversed. Two files of equal size keep the order they were
        // added in, whichever way the column is sorted.
        if (m_direction == Direction::Descending) c = -c;
    }
    return c != 0 ? c : Order(x.order, y.order);
}

// A row with totals counts with those of its subtree in columns 6 to 10, and other rows with their
// own sizes. In columns 8 and 9 a row without totals gives -1, which sorts it below a folder that
// holds 0 files or folders.
long long CRowOrder::NumberIn(int column, const Facts& facts) const {
    const FolderTotals* folder = facts.folder ? &m_folders[facts.folder - 1] : nullptr;
    switch (column) {
    case 2: return facts.size;
    case 3: return facts.onDisk;
    case 4: return facts.attributes;
    case 5: return facts.eaSize;
    case 6: return folder ? folder->bytes : facts.size;
    case 7:
    case 10: return folder ? folder->onDisk : facts.onDisk;
    case 8: return folder ? folder->files : -1;
    case 9: return folder ? folder->folders : -1;
    default: return 0;
    }
}

int CALLBACK CRowOrder::CompareRows(HWND, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, LPARAM self) {
    return reinterpret_cast<const CRowOrder*>(self)->Compare(a, b);
}
