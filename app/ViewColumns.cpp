/*
 * Maps stable column ids to the control's changing positions and looks after the texts of columns
 * that are not shown. The bits of m_shown decide everything: PositionOf derives a position from
 * them, and SetText and TextOf use it to choose between the control's cell and the hidden store.
 * Show moves a stored column's texts between the two, so the order in which it changes the bit,
 * the control and the store matters. Record columns have no store; AppendRecordText makes their
 * text from the row's record.
 */
#include "ViewColumns.h"

#include <algorithm>
#include <bit>
#include <cwchar>

#include "EntryRecord.h"
#include "ResultView.h"
#include "RowRecords.h"
#include "RowSink.h"
#include "TreeList.h"
#include "TreeListSink.h"

using Survey::FieldId;

namespace {

constexpr int kRecordFormat = TLCF_CALLBACKTEXT;

// The six, the totals (right-aligned, as sizes are) and the share drawn as
// a bar, then the record's fields; the FieldId of a stored column is
// unused.
const ViewColumnInfo kColumns[kViewColumnCount] = {
    {Survey::kColumnCaptions[0], 200, 0, FieldId::FileName},
    {Survey::kColumnCaptions[1], 88, 0, FieldId::ShortName},
    {Survey::kColumnCaptions[2], 88, HDF_RIGHT, FieldId::CompleteSize},
    {Survey::kColumnCaptions[3], 200, 0, FieldId::OnDiskSize},
    {Survey::kColumnCaptions[4], 280, 0, FieldId::Attributes},
    {Survey::kColumnCaptions[5], 200, 0, FieldId::ExtendedAttributes},
    {Survey::kTotalCaptions[0], 100, HDF_RIGHT, FieldId::TotalSize},
    {Survey::kTotalCaptions[1], 100, HDF_RIGHT, FieldId::TotalOnDisk},
    {Survey::kTotalCaptions[2], 64, HDF_RIGHT, FieldId::Files},
    {Survey::kTotalCaptions[3], 64, HDF_RIGHT, FieldId::Folders},
    {kShareCaption, 100, TLCF_BAR, FieldId::Path},
    {L"Created", 140, kRecordFormat, FieldId::CreationTime},
    {L"Modified", 140, kRecordFormat, FieldId::LastWriteTime},
    {L"Accessed", 140, kRecordFormat, FieldId::LastAccessTime},
    {L"Changed", 140, kRecordFormat, FieldId::ChangeTime},
    {L"Size (bytes)", 110, kRecordFormat | HDF_RIGHT, FieldId::EndOfFile},
    {L"Allocation (bytes)", 110, kRecordFormat | HDF_RIGHT, FieldId::AllocationSize},
    {L"File Index", 90, kRecordFormat | HDF_RIGHT, FieldId::FileIndex},
    {L"File ID", 180, kRecordFormat, FieldId::FileId},
};

// A range test, so the time fields must stay next to each other in FieldId.
bool IsTime(FieldId field) { return field >= FieldId::CreationTime && field <= FieldId::ChangeTime; }

// The handle's value is used as an index, so the control's handles must be small numbers and not
// pointers: item 7 uses slot 7.
size_t NumberOf(HTREEITEM item) { return static_cast<size_t>(reinterpret_cast<ULONG_PTR>(item)); }

}  // namespace

// The table is indexed by id, so its rows must keep the order of the ViewColumn enumerators.
const ViewColumnInfo& InfoOf(ViewColumn column) { return kColumns[static_cast<int>(column)]; }

void AppendRecordText(std::wstring& text, ViewColumn column, const CRowRecords& records, HTREEITEM item,
                      bool exact) {
    Survey::EntryRecord record;
    if (!IsRecordColumn(column) || !records.Get(item, record)) return;
    const FieldId field = InfoOf(column).field;
    if (IsTime(field) && !exact) {
        long long time = 0;
        if (Survey::RawNumber(field, &record, time)) Survey::AppendLocalTime(text, time);
        return;
    }
    Survey::AppendRawField(text, field, &record);
}

// Gives m_widths one entry for each id; lookups by id rely on that length, also after SetWidths.
CViewColumns::CViewColumns() : m_shown(DefaultShown()) {
    for (const ViewColumnInfo& info : kColumns) m_widths.push_back(info.width);
}

int CViewColumns::PositionOf(ViewColumn column) const {
    if (!IsShown(column)) return -1;
    // Counts the shown columns with a lower id. With only ShortName hidden among the default ones,
    // Attributes (id 4) keeps bits 0, 2 and 3 of the mask and so stands at position 3.
    const uint32_t before = m_shown & ((1u << static_cast<int>(column)) - 1);
    return std::popcount(before);
}

int CViewColumns::ColumnAt(int position) const {
    if (position < 0) return -1;
    for (int c = 0; c < kViewColumnCount; ++c) {
        // The position counts down at shown columns only, since the test of IsShown comes first:
        // with ShortName hidden, position 3 passes ids 0, 2 and 3 and ends at 4.
        if (IsShown(static_cast<ViewColumn>(c)) && position-- == 0) return c;
    }
    return -1;
}

// The column's bit must be set already, or PositionOf gives -1 as the place to insert.
void CViewColumns::AddColumn(HWND tree, ViewColumn column) const {
    const ViewColumnInfo& info = InfoOf(column);
    const int dpi = static_cast<int>(TreeListWindowDpi(tree));
    TLCOLINFOW col{};
    col.mask = TLCI_FORMAT | TLCI_WIDTH | TLCI_TEXT;
    col.fmt = info.format;
    // Widths are kept at 96 DPI: 200 becomes 300 pixels at 144 DPI.
    col.cx = ::MulDiv(m_widths[static_cast<size_t>(column)], dpi, 96);
    col.pszText = const_cast<LPWSTR>(info.caption);
    col.iSubItem = static_cast<int>(column);
    ::SendMessageW(tree, TLM_ADDCOLUMNW, static_cast<WPARAM>(PositionOf(column)), reinterpret_cast<LPARAM>(&col));
}

void CViewColumns::AddTo(HWND tree) const {
    for (int c = 0; c < kViewColumnCount; ++c) {
        if (IsShown(static_cast<ViewColumn>(c))) AddColumn(tree, static_cast<ViewColumn>(c));
    }
}

// Every item of the view in tree order, collapsed or not.
template <class Visit>
static void ForEachItem(HWND tree, Visit visit) {
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // The next item is asked for from the current one after the visit, so visit must not delete
    // it.
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     ::SendMessageW(tree, TVM_GETNEXTITEM, TLGN_NEXTINTREE, reinterpret_cast<LPARAM>(item))))
        visit(item);
}

void CViewColumns::Show(HWND tree, ViewColumn column, bool show) {
    if (column == ViewColumn::FileName || IsShown(column) == show) return;
    const int id = static_cast<int>(column);
    if (!show) {
        // The position, width and texts are read while the bit is still set and the column still
        // in the control, because PositionOf and TextOf go by the bit.
        const int position = PositionOf(column);
        const int dpi = static_cast<int>(TreeListWindowDpi(tree));
        m_widths[static_cast<size_t>(id)] =
            ::MulDiv(static_cast<int>(::SendMessageW(tree, TLM_GETCOLWIDTH, position, 0)), 96, dpi);
        if (!IsRecordColumn(column)) {
            HiddenTexts& hidden = m_hidden[static_cast<size_t>(id)];
            ForEachItem(tree, [&](HTREEITEM item) {
                const std::wstring text = TextOf(tree, item, column);
                if (!text.empty()) hidden.Set(item, text);
            });
        }
        ::SendMessageW(tree, TLM_REMOVECOLUMN, static_cast<WPARAM>(position), 0);
        m_shown &= ~(1u << id);
        return;
    }
    // The bit comes first: without it SetText below would put each text back into the hidden
    // store.
    m_shown |= 1u << id;
    AddColumn(tree, column);
    if (IsRecordColumn(column)) return;
    HiddenTexts& hidden = m_hidden[static_cast<size_t>(id)];
    const TreeListCaller caller(tree);
    ForEachItem(tree, [&](HTREEITEM item) {
        const std::wstring_view text = hidden.Get(item);
        // The stored texts lie end to end with no zero between them, so a copy supplies the
        // terminating zero SetText needs.
        if (!text.empty()) SetText(caller, item, column, std::wstring(text));
    });
    // Hiding skips empty cells, so an old text left here would come back for a cell emptied since.
    hidden.Clear();
}

void CViewColumns::SetText(const TreeListCaller& tree, HTREEITEM item, ViewColumn column, std::wstring_view text) {
    const int position = PositionOf(column);
    if (position < 0) {
        // m_hidden has entries for stored columns only, so a record column's id must not index it.
        if (!IsRecordColumn(column)) m_hidden[static_cast<size_t>(column)].Set(item, text);
        return;
    }
    // The text is read up to its terminating zero, which the survey's texts have.
    TVITEMW cell{};
    cell.mask = TVIF_TEXT | TLIF_COLUMN;
    cell.hItem = item;
    cell.pszText = const_cast<wchar_t*>(text.data());
    cell.cChildren = position;
    tree.Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

std::wstring CViewColumns::TextOf(HWND tree, HTREEITEM item, ViewColumn column) const {
    const int position = PositionOf(column);
    if (position < 0) {
        return IsRecordColumn(column) ? std::wstring() : std::wstring(m_hidden[static_cast<size_t>(column)].Get(item));
    }
    // Read into a buffer that grows until the text fits in it with room to spare.
    std::wstring buffer(256, L'\0');
    for (;;) {
        TVITEMW tv{};
        // Position 0 is the name, the item's own text, and is asked for without a column.
        tv.mask = TVIF_TEXT | (position ? TLIF_COLUMN : 0);
        tv.hItem = item;
        tv.cChildren = position;
        tv.pszText = buffer.data();
        tv.cchTextMax = static_cast<int>(buffer.size());
        buffer[0] = L'\0';
        if (!::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return {};
        const size_t length = std::wcslen(buffer.c_str());
        // A text that fills the buffer may have been cut, so it is read again: 254 characters are
        // accepted from the first 256, while 255 lead to a second read with 1024.
        if (length + 1 < buffer.size()) return buffer.substr(0, length);
        buffer.assign(buffer.size() * 4, L'\0');
    }
}

// Hidden texts are found by item number alone, so any left over would show up on new rows with the
// same numbers.
void CViewColumns::ClearRows() {
    for (HiddenTexts& hidden : m_hidden) hidden.Clear();
}

std::vector<int> CViewColumns::Widths(HWND tree) const {
    // For a shown column m_widths may be out of date, as Show stores the width only on hiding; the
    // control is asked instead.
    std::vector<int> widths = m_widths;
    const int dpi = static_cast<int>(TreeListWindowDpi(tree));
    for (int c = 0; c < kViewColumnCount; ++c) {
        const int position = PositionOf(static_cast<ViewColumn>(c));
        if (position >= 0)
            widths[static_cast<size_t>(c)] =
                ::MulDiv(static_cast<int>(::SendMessageW(tree, TLM_GETCOLWIDTH, position, 0)), 96, dpi);
    }
    return widths;
}

void CViewColumns::HiddenTexts::Set(HTREEITEM item, std::wstring_view text) {
    const size_t n = NumberOf(item);
    // Growing by half at least keeps rising item numbers from resizing each time: with 100 slots,
    // item 100 makes 150.
    if (n >= m_slots.size()) m_slots.resize(std::max(n + 1, m_slots.size() + m_slots.size() / 2));
    // A text set again is appended: a row's texts are set once or twice.
    m_slots[n] = {m_chars.size(), text.size()};
    // Slots hold offsets and not pointers, so they stay right when this moves the characters.
    // Replaced texts keep their room until Clear.
    m_chars.append(text);
}

// The view points into m_chars and holds only until the next Set or Clear. An item without a text
// gives an empty view, whether its slot is missing or was never filled.
std::wstring_view CViewColumns::HiddenTexts::Get(HTREEITEM item) const {
    const size_t n = NumberOf(item);
    if (n >= m_slots.size()) return {};
    return std::wstring_view(m_chars).substr(m_slots[n].start, m_slots[n].length);
}

void CViewColumns::HiddenTexts::Clear() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_chars.clear();
    m_chars.shrink_to_fit();
}
