// The column edit modes: their setup, and what they do on a click, Enter or
// a typed character (an editor, a step of a cycling cell, a check-box
// toggle).
#include "ChoiceLists.h"
#include "Editing.h"
#include "EditorWindow.h"
#include "Items.h"
#include "Layout.h"
#include "Notify.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Tables.h"
#include "Visuals.h"

#include <algorithm>

namespace {

constexpr UINT kCheckBits = 0xF000;           // the state-image (check) bits of a state
constexpr UINT kCheckItemMask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE | TVIF_PARAM;
constexpr UINT kCheckAction = 0x10000;         // TLN_CHECKCHANGED's action for an item's check box
constexpr int kCheckImageList = 3;            // GenerateCheckBoxImages' kind for CheckImages

// The text a cell steps to: the entry after the cell's text, the first
// after the last one or for a text not in the list; a check cell without a
// list keeps its text. False when there is nothing to step to.
bool NextCellEntry(const ChoiceList& list, LPCWSTR text, int length, bool check, WCHAR* entry, int& index) {
    index = FindChoice(list, text ? text : L"", text ? length : 0) + 1;
    bool listed = ChoiceAt(list, index, entry);
    if (!listed && index != 0) listed = ChoiceAt(list, index = 0, entry);
    if (listed) return true;
    if (!check) return false;
    const int len = std::min(text ? length : 0, kEntryBuffer - 1);
    if (text) std::copy(text, text + len, entry);
    entry[len] = 0;
    index = 0;
    return true;
}

// The check bits a check cell in `state` changes to (kept lock bit, toggled
// check).
UINT ToggledCheck(const TreeListState& s, const TreeListColumn& column, UINT state) {
    UINT toggle;
    if (HasExStyle(s, TLX_CHECKBIT)) toggle = (state ^ kCheckBit) & kCheckBit;
    else toggle = (state & 0x1000) ? 0x2000 : 0x1000;
    const UINT kept = (column.EditFlags & TLEF_LOCKBIT) ? (state & 0x8000) : 0;
    return kept | toggle;
}

// A cycling cell takes its next value, a check cell toggles its check;
// the parent hears TLN_VALUECYCLED or TLN_CHECKCHANGED with `pt`. The
// answer of the store (0 when nothing changed).
int StepCellValue(TreeListState& s, uint32_t n, uint32_t c, const TreeListColumn& column, UINT trigger, POINT pt) {
    const TreeListItem* item = ItemOf(s, n);
    const TreeListSubItem* cell = CellOf(s, n, c);
    LPCWSTR text = c == 0 ? item->Text : cell->Text;
    const int length = c == 0 ? item->TextLength : cell->TextLength;
    const UINT state = CellState(s, n, c);
    const bool check = IsCheckMode(column.EditMode);
    WCHAR entry[kEntryBuffer] = {};
    int index = 0;
    if (!NextCellEntry(ColumnList(column), text, length, check, entry, index)) return 0;
    TVITEMW tv = {};
    tv.mask = TLIF_COLUMN | TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = ItemHandle(n);
    tv.cChildren = static_cast<int>(c);
    tv.pszText = entry;
    tv.cchTextMax = kEntryBuffer;
    if (check) {
        tv.mask |= TVIF_STATE;
        tv.state = ToggledCheck(s, column, state);
        tv.stateMask = kCheckBits;
    }
    if (column.EditParam >= 0) {
        tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        tv.iImage = tv.iSelectedImage = column.EditParam + index;
    }
    const LRESULT stored = SetItem(s, tv);
    const TreeListItem* now = ItemOf(s, n);
    if (!now) return static_cast<int>(stored);
    NMTREEVIEWW nm = {};
    nm.action = trigger;
    nm.itemNew = NotifyItem(kNotifyMask, n, check ? CellState(s, n, c) : state, c, now->Param);
    nm.itemNew.pszText = entry;
    nm.itemNew.cchTextMax = kEntryBuffer;
    nm.ptDrag = pt;
    SendNotify(s, check ? TLN_CHECKCHANGED : TLN_VALUECYCLED, &nm.hdr);
    return static_cast<int>(stored);
}

// Opens the column's editor of `kind` over cell (n, c); a combo box gets
// the column's list with the cell's text selected. 1 when it opened.
int OpenColumnEditor(TreeListState& s, uint32_t n, uint32_t c, const TreeListColumn& column, UINT kind, UINT trigger,
                     POINT pt) {
    EditStart how;
    how.column = c;
    how.kind = EditorKind(kind);
    how.fullCell = (column.EditFlags & TLEF_FULLCELL) != 0;
    if (trigger == kTriggerSelectedClick && !HasExStyle(s, TLX_NOCLICKCARET)) {
        CaretAtPixel(how, pt.x - TextPart(s, n, c).left);
    }
    HWND e = StartEdit(s, n, how);
    if (!e) return 0;
    if (s.Edit.Kind) {
        LPCWSTR text = L"";
        int length = 0;
        if (const TreeListItem* it = ItemOf(s, n); it && c == 0 && it->Text) {
            text = it->Text;
            length = it->TextLength;
        } else if (const CellView cell = ViewCell(s, n, c); cell.Text()) {
            text = cell.Text();
            length = cell.TextLength();
        }
        const int found = FillCombo(e, ColumnList(s.Columns[c]), text, length, kEntryBuffer - 1);
        if (found >= 0) ::SendMessageW(e, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        if (s.Columns[c].EditFlags & TLEF_OPENLIST) ::SendMessageW(e, CB_SHOWDROPDOWN, TRUE, 0);
    }
    if (s.Edit.Changed && IsTypedCharacter(trigger)) TypeIntoEditor(s, trigger);
    return 1;
}

// Whether a locked cell (TLEF_LOCKBIT with the lock bit 0x8000 set, or an
// item gone) refuses the action.
bool CellLocked(const TreeListState& s, uint32_t n, uint32_t c, const TreeListColumn& column) {
    if (!(column.EditFlags & TLEF_LOCKBIT)) return false;
    const TreeListItem* item = ItemOf(s, n);
    return c == 0 ? (!item || (item->State & 0x8000)) : (ViewCell(s, n, c).State() & 0x8000) != 0;
}

}  // namespace

int RunColumnAction(TreeListState& s, uint32_t c, UINT trigger, POINT pt) {
    if (s.Edit.Item || !IsEditColumn(s, c) || !HasStyle(s, TVS_EDITLABELS)) return 0;
    const TreeListColumn column = s.Columns[c];
    const BYTE mode = column.EditMode;
    if (mode == TLEM_NONE) return 0;
    const uint32_t n = s.SelectedItem;
    if (CellLocked(s, n, c, column)) return 0;
    if (trigger == VK_RETURN || trigger >= kTriggerDoubleClick) {
        s.Edit.Changed = 0;
    } else {
        const bool acceptsChars = mode == TLEM_EDIT || mode == TLEM_COMBO || mode == TLEM_CYCLEEDIT ||
                                  mode == TLEM_CHECKEDIT;
        if (!acceptsChars || (column.EditFlags & TLEF_NOCHARS) || trigger <= 0x20) return 0;
        s.Edit.Changed = 1;
    }
    if (mode <= TLEM_DROPLIST) return OpenColumnEditor(s, n, c, column, mode - 1u, trigger, pt);
    // Read the cell (made when missing, as reading it by message makes it).
    if (!ItemOf(s, n) || (c != 0 && !EnsureCell(s, n, c))) return 0;
    if ((mode == TLEM_CYCLEEDIT || mode == TLEM_CHECKEDIT) && trigger != kTriggerIconClick) {
        return OpenColumnEditor(s, n, c, column, 0, trigger, pt);
    }
    return StepCellValue(s, n, c, column, trigger, pt);
}

LRESULT SetEditMode(TreeListState& s, uint32_t c, const ColumnEditSetup& setup) {
    const BYTE mode = setup.mode;
    if (!IsEditColumn(s, c) || (c == 0 && IsCheckMode(mode))) return 0;
    const ColumnEditSetup none = {mode, 0, 0, 0, 0};
    const ColumnEditSetup& w = mode == TLEM_NONE ? none : setup;
    TreeListColumn& column = s.Columns[c];
    // Repainted when a check box appears, goes or changes its lock rule.
    const bool checkBefore = IsCheckMode(column.EditMode);
    const bool checkAfter = IsCheckMode(mode);
    const bool repaint = (checkBefore || checkAfter) &&
                         (checkBefore != checkAfter || (column.EditFlags & TLEF_LOCKBIT) != (w.flags & TLEF_LOCKBIT));
    column.EditMode = mode;
    column.EditFlags = w.flags;
    column.EditListSeparator = w.separator;
    column.EditListCount = w.count;
    column.EditData = w.list;
    column.EditParam = -1;
    if (checkAfter && !s.CheckImages) {
        GenerateCheckBoxImages(s, kCheckImageList);
        RecomputeItemHeight(s);
        UpdateVScroll(s);
    }
    if (repaint) RepaintColumn(s, c);
    return 1;
}

LRESULT SetEditParam(TreeListState& s, uint32_t c, int param) {
    if (!IsEditColumn(s, c) || s.Columns[c].EditMode == TLEM_NONE) return 0;
    s.Columns[c].EditParam = param;
    return 1;
}

void ToggleItemCheck(TreeListState& s, uint32_t n, int x, int y) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return;
    const bool checkBit = HasExStyle(s, TLX_CHECKBIT);
    const auto isChecked = [checkBit](UINT bits) { return checkBit ? (bits & kCheckBit) != 0 : bits == 0x2000; };
    NMTREEVIEWW nm = {};
    if (HasExStyle(s, TLX_ONECHECK)) {
        if (n == s.CheckedItem && isChecked(item->State & kCheckBits)) return;
        const uint32_t p = s.CheckedItem;
        if (p && p != n && ItemOf(s, p)) {
            TVITEMW off = {};
            off.mask = TVIF_HANDLE | TVIF_STATE;
            off.hItem = ItemHandle(p);
            off.stateMask = kCheckBits;
            off.state = checkBit ? 0 : 0x1000;
            SetItem(s, off);
            if (const TreeListItem* old = ItemOf(s, p)) {
                nm.itemOld = NotifyItem(kCheckItemMask, p, old->State, 0, old->Param);
                nm.itemOld.pszText = old->Text;
                nm.itemOld.cchTextMax = old->TextLength;
            }
        }
        if (!(item = ItemOf(s, n))) return;
    }
    const UINT bits = item->State & kCheckBits;
    TVITEMW on = {};
    on.mask = TVIF_HANDLE | TVIF_STATE;
    on.hItem = ItemHandle(n);
    on.stateMask = kCheckBits;
    on.state = checkBit ? bits ^ kCheckBit : ((bits & 0x1000) ? 0x2000 : 0x1000);
    SetItem(s, on);
    if (!(item = ItemOf(s, n))) return;
    s.CheckedItem = n;
    nm.action = kCheckAction;
    nm.itemNew = NotifyItem(kCheckItemMask, n, item->State, 0, item->Param);
    nm.itemNew.pszText = item->Text;
    nm.itemNew.cchTextMax = item->TextLength;
    nm.ptDrag = {x, y};
    SendNotify(s, TLN_CHECKCHANGED, &nm.hdr);
}
