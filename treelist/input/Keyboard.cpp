// The keyboard: navigation between rows and cells, Shift ranges of a
// multiple selection, Ctrl scrolling, expansion, check boxes, Enter and
// typed characters for editing, the type-ahead search over the rows, the
// key notification to the parent, and the item search message.
#include "Keyboard.h"

#include "Dpi.h"
#include "Editing.h"
#include "Mouse.h"
#include "Notify.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"
#include "Sorting.h"

#include <algorithm>
#include <cwchar>

namespace {

// The record of TVN_KEYDOWN and NM_RETURN: the key and the key data.
struct KeyRecord {
    NMHDR hdr;
    UINT key;
    UINT data;
};

constexpr int kScrollStep = 16;               // pixels (at 96 DPI) per Ctrl+Left / Ctrl+Right

// ---------------------------------------------------------------------------
// The type-ahead state, shared by every window of the process (they all
// run on one thread).

constexpr int kSearchCapacity = 16;
constexpr DWORD kSearchStringLife = 750;      // TVM_GETISEARCHSTRINGW

struct TypeAhead {
    WCHAR buffer[kSearchCapacity];
    int length;
    DWORD time;
};
TypeAhead g_search;
TickSource g_clock = ::GetTickCount;

DWORD Now() { return g_clock(); }

// The type-ahead's upper case: ASCII and Latin-1 small letters.
WCHAR UpperForSearch(WCHAR ch) {
    if ((ch >= 0x61 && ch <= 0x7A) || (ch >= 0xE0 && ch <= 0xFE)) return static_cast<WCHAR>(ch - 0x20);
    return ch;
}

DWORD SearchTimeout(int length) { return length == 0 ? 500 : length <= 2 ? 750 : 1000; }

bool KeyHeld(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

// Row index of item n's parent, 0 for a top-level item or a parent without a row.
int ParentRowIndex(const TreeListState& s, const TreeListItem& item, int otherwise) {
    const TreeListItem* parent = ItemOf(s, item.Parent);
    if (!parent) return otherwise;
    return std::max(static_cast<int>(parent->Row) - 1, 0);
}

// Whether row r's text in column c starts with the search buffer.
bool RowMatches(const TreeListState& s, uint32_t r, uint32_t c) {
    const uint32_t n = s.RowTable[r];
    LPCWSTR text = nullptr;
    int length = 0;
    if (c == 0) {
        if (const TreeListItem* item = ItemOf(s, n)) {
            text = item->Text;
            length = item->TextLength;
        }
    } else {
        // Read in place: searching must not give every compact cell a record.
        text = CellTextOf(s, n, c, &length);
    }
    if (!text || length < g_search.length) return false;
    for (int i = 0; i < g_search.length; ++i) {
        if (UpperForSearch(text[i]) != g_search.buffer[i]) return false;
    }
    return true;
}

// Selects the next row whose text in column c starts with the characters
// typed so far. The first character looks at every row but the selected
// one, starting after it; a longer string looks at every row, starting with
// the selected one, so that it may stay there. When nothing starts with the
// longer string, the last character searches again on its own.
void TypeAheadSearch(TreeListState& s, WCHAR typed, uint32_t c) {
    if (s.RowCount == 0) return;
    const TreeListItem* selected = ItemOf(s, s.SelectedItem);
    const int64_t rows = s.RowCount;
    const int64_t current =
        selected ? std::clamp<int64_t>(static_cast<int64_t>(selected->Row) - 1, 0, rows - 1) : 0;
    const WCHAR ch = UpperForSearch(typed);
    if (HasExStyle(s, TLX_NOTYPESEARCH)) return;
    for (;;) {
        const DWORD now = Now();
        if (now - g_search.time > SearchTimeout(g_search.length) || g_search.length >= kSearchCapacity ||
            (g_search.length == 1 && ch == g_search.buffer[0])) {
            g_search.length = 0;
        }
        g_search.buffer[g_search.length++] = ch;
        g_search.time = now;
        const bool longer = g_search.length > 1;
        const int64_t first = longer ? current : current + 1;
        const int64_t count = longer ? rows : rows - 1;
        for (int64_t k = 0; k < count; ++k) {
            const int64_t r = (first + k) % rows;
            if (!RowMatches(s, static_cast<uint32_t>(r), c)) continue;
            const uint32_t n = s.RowTable[r];
            if (SelectCell(s, n, c, TLSEL_REPLACE)) EnsureVisible(s, n, static_cast<int>(c));
            return;
        }
        if (!longer) return;
        // Nothing starts with the whole string: search again for this
        // character alone, after the selected row.
        g_search.length = 0;
    }
}

// Ctrl with a navigation key scrolls the view and leaves the selection.
void CtrlScroll(TreeListState& s, UINT key) {
    const int page = std::max(s.FullPageRows - 1, 1);
    int y = s.TopRow;
    int x = s.ScrollX;
    switch (key) {
        case VK_SPACE:
            if (const TreeListItem* item = ItemOf(s, s.SelectedItem); item && (item->Flags & kFlagHasChildren)) {
                ToggleExpansion(s, s.SelectedItem, 0);
            }
            return;
        case VK_PRIOR: y -= page; break;
        case VK_NEXT: y += page; break;
        case VK_END: y = static_cast<int>(std::min<uint32_t>(s.ItemCount, INT_MAX)) - s.FullPageRows; break;
        case VK_HOME: y = 0; break;
        case VK_LEFT: x -= Scaled(s, kScrollStep); break;
        case VK_UP: y -= 1; break;
        case VK_RIGHT: x += Scaled(s, kScrollStep); break;
        case VK_DOWN: y += 1; break;
        default: return;
    }
    if (HasStyle(s, TVS_NOSCROLL)) return;
    if (y != s.TopRow) ScrollRowsTo(s, std::clamp(y, 0, MaxTopRow(s)));
    if (x != s.ScrollX) {
        const int content = s.ColumnCount ? s.ColumnX[s.ColumnCount] : s.TreeWidth;
        ScrollXTo(s, std::clamp(x, 0, std::max(0, content - s.ClientWidth)));
    }
}

// A navigation key moves the selection to row m, column c (from the old
// position), extending a multiple selection with Shift.
void MoveSelection(TreeListState& s, int m, int c, int oldRow, int oldColumn, uint32_t base, UINT shiftUp,
                   bool shift) {
    c = std::clamp(c, 0, std::max(static_cast<int>(s.ColumnCount) - 1, 0));
    if (s.RowCount == 0) return;
    m = std::clamp(m, 0, static_cast<int>(std::min<uint32_t>(s.RowCount, INT_MAX)) - 1);
    const int column = HasExStyle(s, TLX_CELLSELECT) ? c : 0;
    if (m == oldRow && column == oldColumn) return;

    // The starting item may be gone: a key that expanded or collapsed
    // first gave the parent its say.
    if (s.SelectedCount > 1) RemoveCaretMark(s);
    else s.AnchorItem = ItemOf(s, base) ? base : 0;
    const UINT flags = s.CtrlAnchor ? TLSEL_REPLACE : shiftUp;
    const uint32_t it = s.RowTable[m];
    SelectCell(s, it, static_cast<uint32_t>(column), flags | TVC_BYKEYBOARD | (IsSelected(s, it) ? kAlreadySelected : 0));
    if (!HasStyle(s, TVS_NOSCROLL)) EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));

    if (s.CtrlAnchor && s.AnchorItem) {
        // The range from a Ctrl-click's anchor to the new row.
        if (const uint32_t shown = ShownAncestorOrSelf(s, s.AnchorItem); shown && shift) {
            if (!IsSelected(s, shown)) ToggleSelection(s, s.AnchorItem, TVC_BYKEYBOARD);
            SelectBetween(s, s.AnchorItem, it, TVC_BYKEYBOARD);
        }
        s.CtrlAnchor = 0;
    }

    if (!Multi(s) || flags != 0) return;
    // Shift: moving away from the anchor adds rows, moving back removes them.
    const TreeListItem* anchor = ItemOf(s, s.AnchorItem);
    const int a = anchor ? static_cast<int>(anchor->Row) - 1 : -1;
    const int o = oldRow;
    int low, high;
    if (m > o) {
        low = o > a ? o + 1 : o;
        high = m;
    } else {
        low = m;
        high = o < a ? o - 1 : o;
    }
    low = std::max(low, 0);
    high = std::max(high, 0);
    for (int r = high; r >= low; --r) {
        if (r == m || r == a || static_cast<uint32_t>(r) >= s.RowCount) continue;
        const uint32_t row = s.RowTable[r];
        if (!ToggleSelection(s, row, TVC_BYKEYBOARD)) continue;
        MatchHiddenDescendants(s, row, TVC_BYKEYBOARD);
    }
}

// The navigation of one key without Ctrl (or Ctrl+Home/End under
// TLX_CTRLHOMEEND).
void Navigate(TreeListState& s, UINT key, UINT shiftUp, bool shift) {
    const uint32_t selected = s.SelectedItem;
    const TreeListItem* rec = ItemOf(s, selected);
    int n = 0, c = 0, oldRow = -1, oldColumn = 0;
    uint32_t base;
    if (rec) {
        n = std::max(static_cast<int>(rec->Row) - 1, 0);
        c = static_cast<int>(s.SelectedColumn);
        base = selected;
        oldRow = n;
        oldColumn = c;
    } else {
        base = s.CaretItem;
        if (const TreeListItem* shown = ItemOf(s, ShownAncestorOrSelf(s, s.CaretItem))) {
            n = static_cast<int>(shown->Row) - 1;
            c = static_cast<int>(s.CaretColumn);
            if (s.SelectedCount > 1) {
                oldRow = n;
                oldColumn = c;
            } else {
                RemoveCaretMark(s);
            }
        }
    }

    const int page = std::max(s.FullPageRows - 1, 1);
    const bool cellMoves = s.ColumnCount > 1 && HasExStyle(s, TLX_CELLSELECT);
    int m = n;
    switch (key) {
        case VK_BACK:
            if (rec) m = ParentRowIndex(s, *rec, 0);
            break;
        case VK_SPACE:
            if (rec && c == 0 && HasStyle(s, TVS_CHECKBOXES)) ToggleItemCheck(s, selected, 0, 0);
            break;
        case VK_PRIOR: m -= page; break;
        case VK_NEXT: m += page; break;
        case VK_END: m = static_cast<int>(std::min<uint32_t>(s.RowCount, INT_MAX)) - 1; break;
        case VK_HOME: m = 0; break;
        case VK_UP: m -= 1; break;
        case VK_DOWN: m += 1; break;
        case VK_LEFT:
            if (cellMoves) {
                c -= 1;
            } else if (rec) {
                if ((rec->State & TVIS_EXPANDED) && rec->FirstChild) {
                    if (rec->Flags & kFlagHasChildren) ToggleExpansion(s, selected, 0);
                } else {
                    m = ParentRowIndex(s, *rec, m);
                }
            }
            break;
        case VK_RIGHT:
            if (cellMoves) {
                c += 1;
            } else if (rec) {
                if (!(rec->State & TVIS_EXPANDED)) {
                    if (rec->Flags & kFlagHasChildren) ToggleExpansion(s, selected, 0);
                } else {
                    m += 1;
                }
            }
            break;
        default:
            return;
    }
    MoveSelection(s, m, c, oldRow, oldColumn, base, shiftUp, shift);
}

// Enter: the parent hears NM_RETURN, then the selected cell may be edited.
void EnterKey(TreeListState& s, UINT data, POINT at) {
    KeyRecord nm = {};
    nm.key = VK_RETURN;
    nm.data = data;
    SendNotify(s, NM_RETURN, &nm.hdr);
    const uint32_t c = std::min<uint32_t>(s.SelectedColumn, TL_MAX_COLUMNS - 1);
    if (s.Columns[c].EditMode == TLEM_NONE) RequestEdit(s, s.SelectedItem, c, VK_RETURN, at);
    else if (KeyHeld(VK_CONTROL)) RunColumnAction(s, c, kTriggerIconClick, {});
    else RunColumnAction(s, c, VK_RETURN, at);
}

// Whether an item's text in `column` equals `wanted` (with NOCASE, ASCII
// letters in either case).
bool TextEquals(TreeListState& s, uint32_t n, uint32_t column, LPCWSTR wanted, bool noCase) {
    if (column != 0 && column >= s.ColumnCount) return false;
    LPCWSTR text = nullptr;
    int length = 0;
    BYTE callbacks = 0;
    if (column == 0) {
        const TreeListItem* item = ItemOf(s, n);
        text = item->Text;
        length = item->TextLength;
        callbacks = item->Callbacks;
    } else if (const CellView cell = ViewCell(s, n, column)) {
        text = cell.Text();
        length = cell.TextLength();
        callbacks = cell.Callbacks();
    }
    if (callbacks & kCallbackText) {
        DispInfo info = {};
        if (!RequestDispInfo(s, n, column, TVIF_TEXT, false, &info)) return false;
        text = info.text;
        length = info.textLength;
    }
    if (!wanted) wanted = L"";
    if (!text) length = 0;
    const int wantedLength = static_cast<int>(wcslen(wanted));
    if (length != wantedLength) return false;
    if (!noCase) return std::equal(text, text + length, wanted);
    return CompareTextsFoldAscii(text, length, wanted, wantedLength) == 0;
}

}  // namespace

void SetTypeAheadClock(TickSource clock) { g_clock = clock ? clock : ::GetTickCount; }

// ---------------------------------------------------------------------------
// Message handlers

void KeyDown(TreeListState& s, UINT key, UINT data, POINT at) {
    if (!s.Enabled) return;
    if (::GetFocus() != s.Window) {
        LockRelease unlocked(s);
        ::SetFocus(s.Window);
    }
    if (s.Detached) return;
    if (key == VK_RETURN) {
        EnterKey(s, data, at);
        return;
    }
    const bool shift = KeyHeld(VK_SHIFT);
    const bool ctrl = KeyHeld(VK_CONTROL);
    UINT shiftUp = shift ? 0 : TLSEL_REPLACE;
    if (ctrl && !shift && !(HasExStyle(s, TLX_CTRLHOMEEND) && (key == VK_HOME || key == VK_END))) {
        CtrlScroll(s, key);
    } else {
        if (ctrl && !shift) shiftUp = TLSEL_REPLACE;
        Navigate(s, key, shiftUp, shift);
    }
    KeyRecord nm = {};
    nm.key = key;
    nm.data = data;
    s.Keys.KeyHandled = SendNotify(s, TVN_KEYDOWN, &nm.hdr) ? 1 : 0;
}

void TypeCharacter(TreeListState& s, WCHAR ch, UINT repeat, POINT at) {
    for (; repeat > 0; --repeat) {
        if (ch < 0x20 || s.Keys.KeyHandled) return;
        const uint32_t c = std::min<uint32_t>(s.SelectedColumn, TL_MAX_COLUMNS - 1);
        const TreeListColumn& column = s.Columns[c];
        const BYTE mode = column.EditMode;
        const bool typedEdits = mode == TLEM_EDIT || mode == TLEM_COMBO || mode == TLEM_CYCLEEDIT ||
                                mode == TLEM_CHECKEDIT;
        if (typedEdits && !(column.EditFlags & TLEF_NOCHARS)) {
            RunColumnAction(s, c, ch, {});
            return;
        }
        if (RequestEdit(s, s.SelectedItem, c, ch, at)) return;
        TypeAheadSearch(s, ch, c);
    }
}


LRESULT CopySearchString(LPWSTR buffer) {
    const bool fresh = Now() - g_search.time <= kSearchStringLife;
    if (!buffer) return fresh ? g_search.length : 0;
    if (!fresh) {
        buffer[0] = L'\0';
        return 0;
    }
    std::copy(g_search.buffer, g_search.buffer + g_search.length, buffer);
    buffer[g_search.length] = L'\0';
    return 1;
}

LRESULT SearchItem(TreeListState& s, uint32_t w, const TLSEARCHW& search) {
    const TLSEARCHW* f = &search;
    uint32_t n;
    if ((f->mask & TLSI_FIRSTCHILD) && w == kHandleRoot) {
        n = s.FirstRootItem;
    } else {
        const TreeListItem* start = ItemOf(s, w);
        if (!start) return 0;
        n = (f->mask & TLSI_FIRSTCHILD) ? start->FirstChild : (f->mask & TLSI_NEXTSIBLING) ? start->NextSibling : w;
    }
    const uint32_t column = f->column;
    const LPARAM param = f->param;
    const UINT state = f->state, stateMask = f->stateMask, mask = f->mask;
    LPCWSTR text = f->text;
    for (const TreeListItem* item = ItemOf(s, n); item; item = ItemOf(s, n)) {
        const bool skip = ((mask & TLSI_PARAM) && item->Param != param) ||
                          ((mask & TLSI_STATE) && ((item->State ^ state) & stateMask & kCallerStateBits) != 0) ||
                          ((mask & TLSI_TEXT) && !TextEquals(s, n, column, text, (mask & TLSI_NOCASE) != 0));
        if (!skip) return static_cast<LRESULT>(n);
        // The parent may have deleted the candidate while it answered for its text.
        if (!(item = ItemOf(s, n))) return 0;
        n = item->NextSibling;
    }
    return 0;
}
