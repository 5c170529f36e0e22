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
