// Selection, the caret mark and the drop target.
// All run with the lock held; every one that talks to the parent lets the
// lock go meanwhile, so callers re-read item records by number afterwards.
#pragma once

#include "TreeListState.h"

// The selection routine: 0 refused or bad, 1 done, 2 done with
// single-expand processing. Item 0 clears the selection. `flags` is the
// cause (TVC_*) with TLSEL_ bits.
int SelectCell(TreeListState& s, uint32_t n, uint32_t column, UINT flags);
// A `flags` bit of SelectCell: the keyboard moves onto an item that is
// selected already; the notifications' action carries it under multiple
// selection only.
constexpr UINT kAlreadySelected = 0x800000;
// Multiple selection: flips the selected bit of one item (not SelectedItem)
// with its notifications; 1 done, 0 refused.
int ToggleSelection(TreeListState& s, uint32_t n, UINT action);
// The drop-highlight cell (also hot tracking); 1 / 0.
int SetDropTarget(TreeListState& s, uint32_t n, uint32_t column);
// Clears the caret mark of CaretItem (and its cell) and forgets the caret.
void RemoveCaretMark(TreeListState& s);
// Moves the caret mark to item n (column 0) or its cell in `column`.
void SetCaretMark(TreeListState& s, uint32_t n, uint32_t column);

// TVM_SELECTITEM: selects item n (TVGN_CARET), makes it the first row
// (TVGN_FIRSTVISIBLE) or the drop target (TVGN_DROPHILITE); 1 / 0.
LRESULT SelectItem(TreeListState& s, uint32_t n, ULONG_PTR kind);
// TLM_CHOOSECELL: selects item n's cell in `column` (column 0 without
// TLX_CELLSELECT); 1 / 0.
LRESULT ChooseCell(TreeListState& s, uint32_t n, uint32_t column);
// TLM_MOVECARET: the caret to item n's cell in `column`; 0xFFFFFFFF for
// either keeps its current value. Without multiple selection it selects.
LRESULT MoveCaret(TreeListState& s, uint32_t n, uint32_t column);
// TLM_MARKITEMS: selects (or with `select` false unselects) `given` (the
// first root item for kHandleRoot) and its following siblings, with
// `descendants` their subtrees too. Multiple selection only; 1 / 0.
LRESULT MarkItems(TreeListState& s, uint32_t given, bool descendants, bool select);

// Whether item n exists and carries the selected bit.
inline bool IsSelected(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    return item && (item->State & TVIS_SELECTED);
}

// The pre-order successor of x inside the subtree of `top` (0: the whole
// tree) whose selected bit equals `selected`; 0 when none. A start of
// TVI_ROOT begins with the first top-level item itself.
uint32_t NextDescendantBySelection(const TreeListState& s, uint32_t x, uint32_t top, bool selected);

// When item n has collapsed children, brings every descendant to n's own
// selected state, one ToggleSelection each with `cause`.
void MatchHiddenDescendants(TreeListState& s, uint32_t n, UINT cause);

// Walks from item n up through its parents to the first item with a row; 0 when none.
uint32_t ShownAncestorOrSelf(const TreeListState& s, uint32_t n);

// Selects, with ToggleSelection and `cause`, every unselected item that the
// pre-order walk meets from the upper of `anchor` and `item` to the lower
// one (by the rows of their shown ancestors).
void SelectBetween(TreeListState& s, uint32_t anchor, uint32_t item, UINT cause);
