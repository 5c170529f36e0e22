// Hit testing and the mouse: clicks select items and cells, expand and
// collapse, toggle check boxes, extend and thin out a multiple selection
// and arm drags; moves start drags and track the hovered cell; every
// click is reported to the parent.
#include "Mouse.h"

#include "Dpi.h"
#include "Editing.h"
#include "Layout.h"
#include "Notify.h"
#include "Items.h"
#include "Rows.h"
#include "Selection.h"
#include "ToolTips.h"

#include <windowsx.h>

namespace {

// The mask of the click and drag notifications' itemNew.
constexpr UINT kClickItemMask = 0x401C;

// An item that is expanded but only partly (TVIS_EXPANDPARTIAL) shows all
// its children on a click instead of collapsing.
bool ShowAllOfPartial(TreeListState& s, uint32_t n) {
    // True means the click is used up. Callers negate the result to decide whether to toggle, so
    // an item with only one of the two bits still collapses or expands as usual.
    TreeListItem* item = ItemOf(s, n);
    if (!item || (item->State & (TVIS_EXPANDED | TVIS_EXPANDPARTIAL)) != (TVIS_EXPANDED | TVIS_EXPANDPARTIAL)) {
        return false;
    }
    item->State &= ~TVIS_EXPANDPARTIAL;
    RepaintCell(s, n, 0);
    return true;
}

// Zones are tested from left to right, and each test relies on the earlier ones having returned. n
// must have a record, which HitTest checks before calling.
UINT HitTreeColumn(TreeListState& s, uint32_t n, int x, int y) {
    ItemLayout layout;
    LayoutItem(s, n, layout);
    if (x < layout.contentLeft) {
        const POINT pt = {x, y};
        return layout.hasButton && ::PtInRect(&layout.buttonZone, pt) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    }
    // A zone whose right edge equals its left edge is absent and is passed over.
    if (layout.stateRight > layout.stateLeft && x < layout.stateRight) return TVHT_ONITEMSTATEICON;
    if (layout.imageRight > layout.imageLeft && x < layout.imageRight) return TVHT_ONITEMICON;
    const TreeListItem* item = ItemOf(s, n);
    const bool hasText = item->Text && item->TextLength > 0;
    // With textLeft 40 and textWidth 60 at 96 DPI, x = 104 is still the label and 105 is right of
    // it. An item without stored text counts as label all the way.
    return hasText && x >= layout.textLeft + layout.textWidth + Scaled(s, 5) ? TVHT_ONITEMRIGHT : TVHT_ONITEMLABEL;
}

UINT HitCell(TreeListState& s, uint32_t n, uint32_t c, int x) {
    // The column travels in the top byte of the hit flags (column 3 gives 0x03000000). The click
    // code gets it back with flags >> 24.
    const UINT column = c << 24;
    CellLayout layout;
    LayoutCell(s, n, c, layout);
    if (layout.hasIcon && x < layout.iconRight) return column | TLHT_ONCELLICON;
    // An empty cell is label over its whole width, so a click anywhere in it counts as a click on
    // the cell's text.
    if (ViewCell(s, n, c).TextLength() == 0) return column | TLHT_ONCELLLABEL;
    const int w = layout.textWidth;
    // A label reaches a few pixels beyond its text (at 96 DPI: 3 either side
    // of a centred text, 5 beyond the open end of an aligned one).
    const int slack = Scaled(s, 5);
    bool label;
    switch (layout.align) {
        case 1: {
            // With textLeft 100, right 200 and a text 40 wide at 96 DPI, the middle is 150 and the
            // label runs from 127 to 173.
            const int m = (layout.textLeft + layout.right) / 2;
            label = m - w / 2 - Scaled(s, 3) <= x && x <= m + w / 2 + Scaled(s, 3);
            break;
        }
        case 2:
            label = x >= layout.right - w - slack;
            break;
        default:
            label = x < layout.textLeft + w + slack;
            break;
    }
    return column | (label ? TLHT_ONCELLLABEL : TLHT_ONCELLSPACE);
}

// The click and drag notifications' record of item n (zeros without a record).
NMTREEVIEWW ClickRecord(const TreeListState& s, uint32_t n, UINT column, int x, int y) {
    NMTREEVIEWW nm = {};
    const TreeListItem* item = ItemOf(s, n);
    nm.itemNew = NotifyItem(kClickItemMask, n, item ? item->State : 0, item ? column : 0, item ? item->Param : 0);
    // A click beside the items reports no state mask either; only the position in ptDrag is filled
    // in.
    if (!item) nm.itemNew.stateMask = 0;
    nm.ptDrag = {x, y};
    return nm;
}

// ---------------------------------------------------------------------------
// Multiple selection

// Shift-click: the rows from the anchor to the clicked item take the
// anchor's side; a range re-drawn from the same anchor drops the rows it
// no longer covers.
void ShiftRange(TreeListState& s, uint32_t n, UINT flags) {
    s.Mouse.EditOnButtonUp = 0;
    uint32_t anchor = s.SelectedItem;
    // A Ctrl-click that deselected its item leaves no selected item, only the caret mark (see
    // CtrlDeselect), so the range starts from the caret.
    if (!anchor && s.CtrlAnchor) anchor = s.CaretItem;
    if (!anchor) return;
    const TreeListItem* from = ItemOf(s, anchor);
    const TreeListItem* to = ItemOf(s, n);
    // Row counts from 1, and 0 means the item has no row at present. Hence the index r - 1 into
    // RowTable below.
    if (!from || !to || !from->Row || !to->Row) return;
    const int a = static_cast<int>(from->Row);
    const int b = static_cast<int>(to->Row);
    // While several rows are selected the anchor stays put, so that the next Shift-click redraws
    // the range from the same end.
    if (s.SelectedCount <= 1) s.AnchorItem = anchor;

    // The first Shift-click after a Ctrl-click builds the range afresh from the Ctrl-clicked item.
    // If that item now lies in a collapsed branch, its nearest shown ancestor is tested instead.
    // CtrlAnchor serves once and is then cleared.
    if (s.CtrlAnchor && s.AnchorItem) {
        SelectCell(s, n, 0, TVC_BYMOUSE | TLSEL_REPLACE);
        EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
        const uint32_t shown = ShownAncestorOrSelf(s, s.AnchorItem);
        if (!shown) {
            s.CtrlAnchor = 0;
            return;
        }
        if (!IsSelected(s, shown)) ToggleSelection(s, s.AnchorItem, TVC_BYKEYBOARD);
        SelectBetween(s, s.AnchorItem, n, TVC_BYKEYBOARD);
        s.CtrlAnchor = 0;
        return;
    }

    SelectCell(s, n, 0, TVC_BYMOUSE);
    // The walk goes from the old row a to the clicked row b and flips what it meets: moving away
    // from the anchor adds rows, moving back drops them. With the anchor in row 3 and a range down
    // to row 7, a click on row 5 flips rows 7 and 6 off.
    const int step = b < a ? -1 : 1;
    int r = a;
    if (a != b) {
        // The anchor's row closes the previous range: it is not flipped again.
        if (const TreeListItem* p = ItemOf(s, ShownAncestorOrSelf(s, s.AnchorItem))) {
            const int pr = static_cast<int>(p->Row);
            // This applies when the click carries the range further from the anchor. With the
            // anchor in row 8, the range up to row 5 and a click on row 3, the walk starts at row
            // 4, since flipping row 5 would deselect it.
            if ((step < 0 && pr > a && a > b) || (step > 0 && pr < a && a < b)) r = a + step;
        }
    }
    for (;; r += step) {
        // RowCount is read on each step, so a table that shrinks during the walk ends it instead
        // of being read past its end.
        if (r < 1 || static_cast<uint32_t>(r) > s.RowCount) break;
        const uint32_t it = s.RowTable[r - 1];
        if (!(it == s.AnchorItem && IsSelected(s, it))) ToggleSelection(s, it, TVC_BYMOUSE);
        MatchHiddenDescendants(s, it, TVC_BYMOUSE);
        // Testing for the end after the flip includes row b, and handles a == b as a walk of one
        // row.
        if (r == b) break;
    }

    if (!ItemOf(s, n)) return;
    SetCaretMark(s, n, HasExStyle(s, TLX_CELLSELECT) ? flags >> 24 : 0);
    SelectCell(s, n, 0, TVC_BYMOUSE);
    EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
}

// Ctrl-click on a selected item: it (and its hidden descendants) leave the
// selection and it keeps the caret.
void CtrlDeselect(TreeListState& s, uint32_t n, uint32_t caretColumn) {
    // Selecting item 0 leaves the control without a selected item. The caret mark set below then
    // keeps the position from which ShiftRange and the keyboard go on.
    SelectCell(s, 0, 0, TVC_BYMOUSE);
    if (ToggleSelection(s, n, TVC_BYMOUSE)) MatchHiddenDescendants(s, n, TVC_BYMOUSE);
    SetCaretMark(s, n, caretColumn);
}

// ---------------------------------------------------------------------------
// The button handler

struct Click {
    UINT msg;
    int x, y;
    bool shift, ctrl;
    uint32_t item;
    UINT flags;
    bool leftPress() const { return msg == WM_LBUTTONDOWN; }
    bool leftDouble() const { return msg == WM_LBUTTONDBLCLK; }
    bool buttonUp() const { return msg == WM_LBUTTONUP; }
    // Double clicks and button-ups are left out, so neither can arm a drag.
    bool press() const { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN; }
    POINT pt() const { return {x, y}; }
};

void ArmDrag(TreeListState& s, const Click& k, uint32_t column) {
    if (HasStyle(s, TVS_DISABLEDRAGDROP) || !k.press()) return;
    // The values 1 and 2 equal MK_LBUTTON and MK_RBUTTON, which lets MouseMove test them directly
    // against the key flags of the message.
    s.Mouse.DragButtons = k.leftPress() ? 1 : 2;
    s.Mouse.DragItem = k.item;
    s.Mouse.DragColumn = column;
}

// Whether a click on the already selected cell, not only on its icon,
// arms editing at the button-up.
bool ClickEdits(const TreeListState& s, const Click& k, UINT mask, UINT icon, uint32_t item, uint32_t column) {
    // `item` and `column` are the selection from before the click. As SelectCell has run by now,
    // they match only when the click left the selection where it was.
    return HasExStyle(s, TLX_CLICKEDIT) && !k.shift && !k.ctrl && (k.flags & mask & ~icon) != 0 &&
           s.SelectedItem == item && s.SelectedColumn == column;
}

// A click that selects the item (tree column); true when the expansion
// is to be toggled after the notification.
bool PlainTreeClick(TreeListState& s, const Click& k) {
    const UINT mask = kHitItemMask | (HasStyle(s, TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT : 0);
    const uint32_t oldItem = s.SelectedItem;
    const uint32_t oldColumn = s.SelectedColumn;
    RemoveCaretMark(s);
    SelectCell(s, k.item, 0, TVC_BYMOUSE | (k.ctrl ? 0 : TLSEL_REPLACE));
    EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
    const TreeListColumn& column0 = s.Columns[0];
    if (k.leftDouble()) {
        // A double click goes first to the column's own editor, then to an edit request, and only
        // when neither takes it to the expansion.
        if (column0.EditMode != TLEM_NONE && (column0.EditFlags & TLEF_DBLCLICK)) {
            RunColumnAction(s, 0, kTriggerDoubleClick, k.pt());
            return false;
        }
        if (RequestEdit(s, s.SelectedItem, 0, kTriggerDoubleClick, k.pt())) return false;
        return !ShowAllOfPartial(s, k.item);
    }
    if (k.leftPress()) {
        // Editing is only armed here and starts at the button-up, so a drag begun in between can
        // still cancel it (StartDrag clears the flag).
        if (ClickEdits(s, k, mask, TVHT_ONITEMICON, oldItem, oldColumn)) s.Mouse.EditOnButtonUp = 1;
    } else if (k.buttonUp()) {
        // The press of a pending click returned from TreeColumnClick before it could arm editing,
        // so the question is settled here.
        if (s.Mouse.ClickPending && !s.Mouse.EditOnButtonUp && ClickEdits(s, k, mask, TVHT_ONITEMICON, oldItem, oldColumn)) {
            s.Mouse.EditOnButtonUp = 1;
        }
        if (s.Mouse.EditOnButtonUp) {
            s.Mouse.EditOnButtonUp = 0;
            if (s.Columns[0].EditMode != TLEM_NONE) RunColumnAction(s, 0, kTriggerSelectedClick, k.pt());
            else RequestEdit(s, s.SelectedItem, 0, kTriggerSelectedClick, k.pt());
        }
    }
    return false;
}

// Settles what a multiple selection needs, then leaves the rest to PlainTreeClick. Shift and Ctrl
// in k may be cleared on the way.
bool TreeColumnClick(TreeListState& s, Click& k) {
    ArmDrag(s, k, 0);
    if (Multi(s)) {
        const bool selected = IsSelected(s, k.item);
        // A right press inside a multiple selection leaves it whole. The drag is already armed, so
        // it can carry all the selected items.
        if (k.msg == WM_RBUTTONDOWN && selected && s.SelectedCount > 1) return false;
        if (k.leftPress() && !k.shift && !k.ctrl && selected && s.SelectedCount > 0) {
            // Dragging may follow: the others stay selected until the button-up.
            s.Mouse.ClickPending = 1;
            s.Mouse.EditOnButtonUp = 0;
            return false;
        }
        if (k.buttonUp() && s.Mouse.ClickPending) {
            // No drag followed the press, so the click now counts as a plain one and reduces the
            // selection to this item.
            k.shift = k.ctrl = false;
        } else if (k.shift) {
            if (k.leftPress() || k.leftDouble()) ShiftRange(s, k.item, k.flags);
            return false;
        } else if (k.ctrl) {
            // The item becomes the anchor for a following Shift-click or Shift with a navigation
            // key. One not yet selected goes on to PlainTreeClick, which adds it because Ctrl
            // suppresses TLSEL_REPLACE.
            s.AnchorItem = k.item;
            s.CtrlAnchor = 1;
            s.Mouse.EditOnButtonUp = 0;
            if (selected) {
                if (k.leftPress() || k.leftDouble()) CtrlDeselect(s, k.item, 0);
                return false;
            }
        }
    }
    return PlainTreeClick(s, k);
}

bool CellClick(TreeListState& s, const Click& k) {
    const UINT mask = kHitCellMask | (HasStyle(s, TVS_FULLROWSELECT) ? TLHT_ONCELLSPACE : 0);
    // Without TLX_CELLSELECT a click on any cell selects in column 0, and the edit settings used
    // below are those of column 0 too.
    const uint32_t col = HasExStyle(s, TLX_CELLSELECT) ? k.flags >> 24 : 0;
    const bool onIcon = (k.flags & TLHT_ONCELLICON) != 0;
    ArmDrag(s, k, col);
    if (Multi(s) && k.ctrl && IsSelected(s, k.item)) {
        if (k.leftPress() || k.leftDouble()) CtrlDeselect(s, k.item, col);
        return false;
    }
    const uint32_t oldItem = s.SelectedItem;
    const uint32_t oldColumn = s.SelectedColumn;
    RemoveCaretMark(s);
    SelectCell(s, k.item, col, TVC_BYMOUSE | (k.ctrl ? 0 : TLSEL_REPLACE));
    EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
    if (col >= TL_MAX_COLUMNS) return false;
    const TreeListColumn& column = s.Columns[col];
    const bool editable = column.EditMode != TLEM_NONE;
    if (k.leftDouble()) {
        if (editable && ((column.EditFlags & TLEF_DBLCLICK) || ((column.EditFlags & TLEF_ICONCLICK) && onIcon))) {
            RunColumnAction(s, col, kTriggerDoubleClick + (onIcon ? 1 : 0), k.pt());
            return false;
        }
        // When the edit request is not taken, the double click toggles the item's expansion.
        return !RequestEdit(s, k.item, col, kTriggerDoubleClick, k.pt());
    }
    if (k.leftPress()) {
        if (editable && (column.EditFlags & TLEF_ICONCLICK) && onIcon) {
            RunColumnAction(s, col, kTriggerIconClick, k.pt());
        }
        if (col != 0 && ClickEdits(s, k, mask, TLHT_ONCELLICON, oldItem, oldColumn)) s.Mouse.EditOnButtonUp = 1;
    } else if (k.buttonUp() && s.Mouse.EditOnButtonUp) {
        s.Mouse.EditOnButtonUp = 0;
        if (editable) RunColumnAction(s, col, kTriggerSelectedClick, k.pt());
        else RequestEdit(s, k.item, col, kTriggerSelectedClick, k.pt());
    }
    return false;
}

// A button-up has no code, so RunButton ends there without a notification: the parent heard of the
// click at the press.
int ClickCode(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN: return NM_CLICK;
        case WM_LBUTTONDBLCLK: return NM_DBLCLK;
        case WM_RBUTTONDOWN: return NM_RCLICK;
        case WM_RBUTTONDBLCLK: return NM_RDBLCLK;
        default: return 0;
    }
}

// A press, double click or the button-up of a pending click, with the lock held.
void RunButton(TreeListState& s, UINT msg, UINT keys, POINT pt) {
    if (!s.Enabled) return;
    if (::GetFocus() != s.Window) {
        // SetFocus sends focus messages before it returns, and their handlers may need the lock.
        // They may also end the window's use, hence the check of Detached that follows.
        LockRelease unlocked(s);
        ::SetFocus(s.Window);
    }
    if (s.Detached) return;
    Click k = {msg, static_cast<int>(pt.x), static_cast<int>(pt.y), (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0,
               0, 0};
    // The hit test comes after the focus change, whose handlers may have altered the rows.
    const HitResult hit = HitTest(s, k.x, k.y);
    k.item = hit.item;
    k.flags = hit.flags;
    const bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
    bool toggle = false;
    if (k.item) {
        const UINT treeMask = kHitItemMask | (HasStyle(s, TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT : 0);
        const UINT cellMask = kHitCellMask | (HasStyle(s, TVS_FULLROWSELECT) ? TLHT_ONCELLSPACE : 0);
        if (k.flags & TVHT_ONITEMBUTTON) {
            if (left) toggle = !ShowAllOfPartial(s, k.item);
        } else if (k.flags & TVHT_ONITEMSTATEICON) {
            if (left && HasStyle(s, TVS_CHECKBOXES)) ToggleItemCheck(s, k.item, k.x, k.y);
        } else if (k.flags & treeMask) {
            toggle = TreeColumnClick(s, k);
        } else if (k.flags & cellMask) {
            toggle = CellClick(s, k);
        }
    }

    const int code = ClickCode(msg);
    if (code == 0) return;
    // The record is made after the selection has changed, so it carries the item's new state, or
    // zeros if the item has gone meanwhile.
    NMTREEVIEWW nm = ClickRecord(s, k.item, k.flags >> 24, k.x, k.y);
    // A nonzero answer from the parent suppresses the expansion, which is why the toggle waits
    // until after the notification.
    if (SendNotify(s, code, &nm.hdr)) return;
    if (toggle) ToggleExpansion(s, k.item, 0);
}

void StartDrag(TreeListState& s, POINT pt) {
    const TreeListItem* item = ItemOf(s, s.Mouse.DragItem);
    NMTREEVIEWW nm = ClickRecord(s, s.Mouse.DragItem, s.Mouse.DragColumn, pt.x, pt.y);
    nm.action = (item->State & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    // The mouse state is cleared before the parent is told, so that mouse messages arriving while
    // it handles the drag neither start a second one nor finish the click.
    s.Mouse.DragButtons = 0;
    s.Mouse.ClickPending = 0;
    s.Mouse.EditOnButtonUp = 0;
    SendNotify(s, TVN_BEGINDRAGW, &nm.hdr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Hit testing

HitResult HitTest(TreeListState& s, int x, int y) {
    // The unsigned comparison catches both sides at once, as a negative x turns into a very large
    // number.
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(s.ClientWidth)) {
        return {0, static_cast<UINT>(x < 0 ? TVHT_TOLEFT : TVHT_TORIGHT)};
    }
    // Rows start below the header, so a point over the header gives a negative rowY and counts as
    // above.
    const int rowY = y - s.HeaderHeight;
    if (static_cast<unsigned>(rowY) >= static_cast<unsigned>(s.ClientHeight)) {
        return {0, static_cast<UINT>(rowY < 0 ? TVHT_ABOVE : TVHT_BELOW)};
    }
    const long long row = RowIndexAt(s, y);
    if (row < 0 || row >= static_cast<long long>(s.RowCount)) return {0, TVHT_NOWHERE};
    const uint32_t n = s.RowTable[row];
    if (!ItemOf(s, n)) return {0, TVHT_NOWHERE};

    // The tree column spans the whole width without columns.
    const uint32_t c = ColumnAt(s, x);
    if (c == 0) return {n, HitTreeColumn(s, n, x, y)};
    if (c < s.ColumnCount) return {n, HitCell(s, n, c, x)};
    return {n, TLHT_PASTCOLUMNS};
}


// ---------------------------------------------------------------------------
// Message handlers


void ButtonDown(TreeListState& s, UINT msg, UINT keys, POINT pt) { RunButton(s, msg, keys, pt); }

void LeftButtonUp(TreeListState& s, UINT keys, POINT pt) {
    s.Mouse.DragButtons &= ~1u;
    // Only a press that left something to finish needs the button-up. TryAcquire skips the work
    // when the lock cannot be had.
    if ((s.Mouse.ClickPending || s.Mouse.EditOnButtonUp) && s.Lock.TryAcquire()) {
        RunButton(s, WM_LBUTTONUP, keys, pt);
        // Cleared only after RunButton, because the click handlers read ClickPending to recognise
        // the delayed click.
        s.Mouse.ClickPending = 0;
        s.Mouse.EditOnButtonUp = 0;
        s.Lock.Release();
    }
}

void RightButtonUp(TreeListState& s) { s.Mouse.DragButtons &= ~2u; }

void MouseMove(TreeListState& s, UINT keys, POINT pt) {
    HitResult hit = {0, 0};
    bool tested = false;
    if (!HasStyle(s, TVS_NOTOOLTIPS)) {
        if (!s.Enabled) return;
        LockGuard lock(s);
        hit = HitTest(s, pt.x, pt.y);
        tested = true;
        if (s.ToolTip.Window) UpdateToolTip(s, hit.item, hit.flags);
    }
    if (HasStyle(s, TVS_TRACKSELECT) && s.Enabled) {
        LockGuard lock(s);
        // The tooltip's hit test is reused when it found an item; otherwise the point is tested
        // again.
        if (!tested || !hit.item) hit = HitTest(s, pt.x, pt.y);
        if (hit.item && (hit.flags & (kHitItemMask | kHitCellMask))) SetDropTarget(s, hit.item, hit.flags >> 24);
    }
    // Windows can send WM_MOUSEMOVE without any movement, which must not turn a press into a drag.
    // A change of one pixel is enough to start one.
    const bool moved = pt.x != s.Mouse.LastMousePos.x || pt.y != s.Mouse.LastMousePos.y;
    if ((keys & s.Mouse.DragButtons) && moved) {
        LockGuard lock(s);
        if (!ItemOf(s, s.Mouse.DragItem)) return;
        StartDrag(s, pt);
    }
    s.Mouse.LastMousePos = pt;
}
