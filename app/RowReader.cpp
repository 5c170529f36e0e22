/*
 * Walks a tree control by messages and hands the fields of each visited row to a callback.
 * ForEachRow picks the starting rows, VisitSubtree goes depth first without recursion, and ReadRow
 * fills one shared field list through ReadText. The path lives in a single string that is cut back
 * to the parent's length for each row, so a parent must be read before its children. Reading an
 * item's own text also notes whether it may have children, which decides if the walk asks for a
 * child.
 */
#include "RowReader.h"

#include <cwchar>
#include <utility>

#include "TreeList.h"

namespace RowText {

void AppendLine(std::wstring& text, const std::vector<std::wstring>& fields, wchar_t separator) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text += separator;
        AppendField(text, fields[i], separator);
    }
    text += L"\r\n";
}

}  // namespace RowText

namespace {
constexpr size_t kFirstBufferSize = 1024;
}  // namespace

CRowReader::CRowReader(HWND treeList, bool shownOnly, CellText cellText)
    : m_tree(treeList), m_buffer(kFirstBufferSize), m_shownOnly(shownOnly), m_cellText(std::move(cellText)) {
    m_columns = static_cast<int>(Send(TLM_GETCOLTOTAL, 0, 0));
    if (m_columns < 1) m_columns = 1;
    // Slot 0 is for the path, so column c goes to slot c + 1: three columns need four slots.
    m_fields.resize(static_cast<size_t>(m_columns) + 1);
}

LRESULT CRowReader::Send(UINT message, WPARAM wParam, LPARAM lParam) { return m_tree.Send(message, wParam, lParam); }

HTREEITEM CRowReader::Next(HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CRowReader::Taken(HTREEITEM item) {
    if (!m_shownOnly) return item;
    while (item && (Send(TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(item)) & TLIV_HIDDEN))
        item = Next(item, TVGN_NEXT);
    return item;
}

// A selected row is reached directly, not by descending through its ancestors, so each of them has
// to be asked too. Taken can look at the item alone.
bool CRowReader::HiddenFromWalk(HTREEITEM item) {
    if (!m_shownOnly) return false;
    for (; item; item = Next(item, TVGN_PARENT)) {
        if (Send(TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(item)) & TLIV_HIDDEN) return true;
    }
    return false;
}

std::vector<std::wstring> CRowReader::HeaderFields() {
    std::vector<std::wstring> fields{L"Path"};
    for (int c = 0; c < m_columns; ++c) {
        wchar_t text[256] = {};
        TLCOLINFOW info{};
        info.mask = TLCI_TEXT;
        info.pszText = text;
        info.cchTextMax = 256;
        Send(TLM_GETCOLINFOW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&info));
        fields.emplace_back(info.pszText ? info.pszText : L"");
    }
    return fields;
}

void CRowReader::ReadText(HTREEITEM item, int column, std::wstring& out) {
    if (column == 0) {
        // The item's own text is lent, not copied; whether it has children
        // comes with it.
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_CHILDREN | TLIF_DIRECTTEXT;
        tv.hItem = item;
        const bool read = Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0;
        // The count includes the terminating null: a count of 4 gives 3 characters. With a count
        // of 0 the subtraction would wrap around.
        if (read && tv.pszText && tv.pszText != LPSTR_TEXTCALLBACKW && tv.cchTextMax > 0)
            out.assign(tv.pszText, static_cast<size_t>(tv.cchTextMax) - 1);
        else
            out.clear();
        // After a failed read the walk still asks for a child, rather than lose a subtree.
        m_mayHaveChildren = !read || tv.cChildren != 0;
        return;
    }
    if (m_cellText) {
        out.clear();
        if (m_cellText(item, column, out)) return;
    }
    // A cell's text is copied: lending it would make the control keep a
    // copy of its own for it. A text that fills the buffer may have been
    // cut: it is read again with a larger one.
    for (;;) {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TLIF_COLUMN;
        tv.hItem = item;
        // With TLIF_COLUMN the column's number travels in cChildren, so m_mayHaveChildren stays as
        // column 0 set it.
        tv.cChildren = column;
        tv.pszText = m_buffer.data();
        tv.cchTextMax = static_cast<int>(m_buffer.size());
        m_buffer[0] = L'\0';
        if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) || !tv.pszText) {
            out.clear();
            return;
        }
        const size_t length = std::wcslen(tv.pszText);
        // With room for 1024, a text of 1022 characters is taken, while one of 1023 is read again
        // with room for 4096. A text lent from another address is taken whole.
        if (tv.pszText != m_buffer.data() || length + 1 < m_buffer.size()) {
            out.assign(tv.pszText, length);
            return;
        }
        m_buffer.resize(m_buffer.size() * 4);
    }
}

// Leaves m_path as this row's full path, whose length the walk uses for the row's children. With
// C:\A\x in m_path and a parentLength of 4, a row named y gives C:\A\y.
void CRowReader::ReadRow(HTREEITEM item, size_t parentLength, bool topLevel) {
    for (int c = 0; c < m_columns; ++c) ReadText(item, c, m_fields[static_cast<size_t>(c) + 1]);
    m_path.resize(parentLength);
    if (!topLevel) m_path += L'\\';
    m_path += m_fields[1];
    m_fields[0] = m_path;
}

// Climbing meets the nearest ancestor first, so the names are joined in reverse; a top-level item
// gets an empty path. ReadText changes m_mayHaveChildren here, so the row itself must be read
// afterwards.
void CRowReader::SetParentPath(HTREEITEM item) {
    std::vector<std::wstring> names;
    std::wstring name;
    for (HTREEITEM p = Next(item, TVGN_PARENT); p; p = Next(p, TVGN_PARENT)) {
        ReadText(p, 0, name);
        names.push_back(name);
    }
    m_path.clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) m_path += L'\\';
        m_path += *it;
    }
}

bool CRowReader::VisitSubtree(HTREEITEM top, bool topLevel, const Visit& visit, HTREEITEM* last) {
    // parentLengths[d]: the length of the path of the parent of the item d
    // levels below top.
    std::vector<size_t> parentLengths{m_path.size()};
    HTREEITEM item = top;
    ReadRow(item, parentLengths.back(), topLevel);
    for (;;) {
        *last = item;
        if (!visit(m_fields)) return false;
        if (HTREEITEM child = m_mayHaveChildren ? Taken(Next(item, TVGN_CHILD)) : nullptr) {
            parentLengths.push_back(m_path.size());
            item = child;
        } else {
            for (;;) {
                // Back at top's own level: its siblings are not part of the subtree.
                if (parentLengths.size() == 1) return true;
                if (HTREEITEM next = Taken(Next(item, TVGN_NEXT))) {
                    item = next;
                    break;
                }
                item = Next(item, TVGN_PARENT);
                parentLengths.pop_back();
            }
        }
        ReadRow(item, parentLengths.back(), false);
    }
}

bool CRowReader::ForEachRow(RowScope scope, const Visit& visit) {
    HTREEITEM last = nullptr;
    if (scope == RowScope::All) {
        for (HTREEITEM top = Taken(Next(TVI_ROOT, TVGN_CHILD)); top; top = Taken(Next(top, TVGN_NEXT))) {
            m_path.clear();
            if (!VisitSubtree(top, true, visit, &last)) return false;
        }
        return true;
    }
    for (HTREEITEM item = Next(TVI_ROOT, TVGN_NEXTSELECTED); item; item = Next(last, TVGN_NEXTSELECTED)) {
        if (HiddenFromWalk(item)) {
            // Without this the search would start from the same place and find this hidden row
            // forever.
            last = item;
            continue;
        }
        SetParentPath(item);
        const bool topLevel = Next(item, TVGN_PARENT) == nullptr;
        if (scope == RowScope::SelectedWithSubtrees) {
            // The walk goes on after the subtree: selected rows inside it
            // were visited with it.
            if (!VisitSubtree(item, topLevel, visit, &last)) return false;
        } else {
            ReadRow(item, m_path.size(), topLevel);
            last = item;
            if (!visit(m_fields)) return false;
        }
    }
    return true;
}

// Overwrites m_path and m_mayHaveChildren, which a running walk depends on, so a visit callback
// must not call it on the same reader.
std::wstring CRowReader::PathOf(HTREEITEM item) {
    SetParentPath(item);
    std::wstring name;
    ReadText(item, 0, name);
    if (Next(item, TVGN_PARENT)) m_path += L'\\';
    return m_path + name;
}

// Hidden rows count here too, so a shown-only walk may visit nothing although this is true.
bool CRowReader::HasSelection() { return Next(TVI_ROOT, TVGN_NEXTSELECTED) != nullptr; }
