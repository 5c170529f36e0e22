// Items: insertion, deletion and changes of item and cell records.
// All run with the lock held; every one that talks to the parent lets the
// lock go meanwhile, so callers re-read item records by number afterwards.
#pragma once

#include "TreeListState.h"

// TVM_INSERTITEMW: the new item number, 0 on failure.
uint32_t InsertItem(TreeListState& s, const TVINSERTSTRUCTW& insert);
// Deletes item n with its subtree. `rows` false (descendants of a deleted
// item, or everything at once) leaves the row table to the caller. False
// when n is not live, while Busy is set, or when the parent deleted it from
// a notification.
bool DeleteItem(TreeListState& s, uint32_t n, bool rows);
// Deletes every item.
bool DeleteAllItems(TreeListState& s);
// TVM_SETITEMW (item and cell forms).
LRESULT SetItem(TreeListState& s, const TVITEMW& item);

// TVM_DELETEITEM: item n with its subtree, or only its children; every
// item for the root (or for 0 while items exist). 1 done, 0 not.
LRESULT DeleteItems(TreeListState& s, uint32_t n, bool childrenOnly);
// TVM_GETITEMW (item and cell forms): fills `tv` as its mask asks; 1 / 0.
LRESULT GetItem(TreeListState& s, TVITEMW& tv);
// The State of item n, 0 for no item.
UINT ItemStateOf(const TreeListState& s, uint32_t n);
// TVM_SETINSERTMARK: removes the mark, then (for a target other than 0)
// makes a mark item after the target or, with `before`, before it. The
// mark's number, 0 when none was made.
LRESULT SetInsertMark(TreeListState& s, uint32_t target, bool before);
// The own text (`text`) or background colour of item n's cell in `column`;
// -1 when it has none.
LRESULT GetCellColor(const TreeListState& s, uint32_t n, uint32_t column, bool text);
// Sets (or with kNoColor clears) that colour; the previous one, or -1.
LRESULT SetCellColor(TreeListState& s, uint32_t n, uint32_t column, COLORREF color, bool text);
// TLM_SETEXTRASIZE: the size of every item's caller data area, only while
// no item exists; the size, 0 while items exist, -1 for too large a size.
LRESULT SetExtraSize(TreeListState& s, ULONG_PTR size);
