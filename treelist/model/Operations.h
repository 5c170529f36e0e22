// Operations on a tree-list's state shared by its message handlers. All run
// with the lock held unless noted; every one that talks to the parent (or
// sets scroll bars) lets the lock go meanwhile, so callers re-read item
// records by number afterwards.
#pragma once

#include "TreeListState.h"

// ---------------------------------------------------------------------------
// Tables, numbers, records and texts (Tables.cpp)

// The empty tables of a new control: item table, row table, tooltip text.
bool CreateTables(TreeListState& s);
// Frees every record, text and table; the state itself stays.
void FreeTables(TreeListState& s);
// Makes room for one more item (capacity grows by half plus 64); false,
// with nothing changed, when the memory cannot be had.
bool GrowTables(TreeListState& s);
// Makes room for one more item: grows the tables when they are full and
// allocates the table chunks that the next item number and the next row
// will be written to. False when the memory cannot be had.
bool ReserveItemSlot(TreeListState& s);
// The next free item number, searching on from LastItemNumber.
uint32_t TakeItemNumber(TreeListState& s);
// A zeroed record; null when out of memory.
TreeListItem* AllocItemRecord(TreeListState& s);
void FreeItemRecord(TreeListState& s, TreeListItem* item);
// Gives back the blocks of the item pool, the caller data pool and the
// arena, and the text cache (only while no item exists).
void ReleasePools(TreeListState& s);
// Once the last item is gone: gives back every table chunk and pool block
// unless together they are small (a modest reserve for the next items), so
// that an emptied control never keeps more than that and its directories.
void ReleaseItemStorage(TreeListState& s);

// Stores a copy of `source` (a text not longer than the current one goes
// into the current buffer).
// Texts longer than 65535 code units are cut to 65535. False when the
// memory cannot be had; the old text then stays.
bool StoreText(TreeListState& s, WCHAR*& text, WORD& length, LPCWSTR source);
void FreeText(TreeListState& s, WCHAR*& text, WORD& length);

// The cell (n, c) for 1 <= c < ColumnCount, created when missing (State =
// the item's State & 0x11, Image = -2); null for a bad item or column or
// when out of memory.
TreeListSubItem* EnsureCell(TreeListState& s, uint32_t n, uint32_t c);
// Whether a text for cell (n, c) can be stored in compact form (see
// TreeListCellSlot): the cell is compact already, or it has no record yet
// and would start with State 0.
bool CanStoreCompactText(const TreeListState& s, uint32_t n, uint32_t c);
// Makes cell (n, c) a compact cell showing `source` (cut to 65535 code
// units); only where CanStoreCompactText allows. False when out of memory;
// the cell then stays as it was.
bool StoreCompactText(TreeListState& s, uint32_t n, uint32_t c, LPCWSTR source);
// Frees the cells of item n in every column and clears their slots.
void FreeCellsOf(TreeListState& s, uint32_t n);
// An empty cell table for a new column; false when out of memory.
bool CreateCellTable(const TreeListState& s, TreeListTable& table);
// Frees the cell table of column c with every cell in it.
void FreeColumnTable(TreeListState& s, uint32_t c);

// The caller data area of item n (ItemDataSize bytes, zero-filled when
// made), made on the first request and kept until the item is deleted;
// null for a number without an item, without caller data, or when out of
// memory.
BYTE* CallerAreaOf(TreeListState& s, uint32_t n);
// Frees the caller data area of item n, if it has one.
void FreeCallerArea(TreeListState& s, uint32_t n);

// ---------------------------------------------------------------------------
// Talking to the parent (Notify.cpp)

// Sends WM_NOTIFY to the parent with hwndFrom, idFrom and code filled in;
// the lock is let go meanwhile.
LRESULT SendNotify(TreeListState& s, int code, NMHDR* header);

// A TVITEMW as the tree-view notifications fill it: stateMask, pszText and
// cchTextMax all ones, cChildren = column.
TVITEMW NotifyItem(UINT mask, uint32_t item, UINT state, uint32_t column, LPARAM param);
LRESULT SendTreeViewNotify(TreeListState& s, int code, UINT action, const TVITEMW& itemOld,
                           const TVITEMW& itemNew);

// The state a notification reports for cell (item, column): the item's
// State, or for a column >= 1 whose cell exists the item's State & 0xE2
// with the cell's State.
UINT CellState(const TreeListState& s, uint32_t n, uint32_t column);

// What a display-information request returned.
struct DispInfo {
    LPCWSTR text;             // valid until the next request into the same buffer
    int textLength;
    int image;
};
// Asks the parent (TVN_GETDISPINFOW) for the values in `wanted` (TVIF_TEXT,
// TVIF_IMAGE, TVIF_SELECTEDIMAGE, TVIF_CHILDREN) of item n, or of its cell
// in `column` >= 1; the text goes through DispTextA, or DispTextB with
// `secondBuffer`. `record` may name a record that is not in the item table
// yet (an item being inserted); otherwise it is looked up by number. False
// when the item (or the cell) is gone afterwards.
bool RequestDispInfo(TreeListState& s, uint32_t n, uint32_t column, UINT wanted, bool secondBuffer,
                     DispInfo* out, TreeListItem* record = nullptr);

// ---------------------------------------------------------------------------
// Items (Items.cpp)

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

// ---------------------------------------------------------------------------
// Rows, expansion and scrolling (Rows.cpp, Scrolling.cpp)

// The item after n in depth-first order over the whole tree, expanded or
// not (first child, else next sibling, else the next sibling of the nearest
// ancestor that has one); 0 at the end.
uint32_t NextInTree(const TreeListState& s, uint32_t n);
// The same walk kept inside the subtree of `top` (0 = the whole tree).
uint32_t NextInSubtree(const TreeListState& s, uint32_t n, uint32_t top);

// Brings the row table up to date from item `from` (which has a row), or
// from the start for 0.
void RebuildRows(TreeListState& s, uint32_t from);
// Expands a collapsed item or collapses an expanded one, with its
// notifications. `extra` is TVIS_EXPANDPARTIAL for a partial expansion.
// 0 done, 1 refused by the parent, -1 the item vanished.
int ToggleExpansion(TreeListState& s, uint32_t n, UINT extra);
// TVM_ENSUREVISIBLE: -1 bad item, 0 not made visible or expanded on the
// way, 1 it had a row already. Column -2 makes the item the first row.
int EnsureVisible(TreeListState& s, uint32_t n, int column);

// The largest scroll positions (never below 0).
int MaxTopRow(const TreeListState& s);
int MaxScrollX(const TreeListState& s);
// Moves the rows to `top` (clamped); the scroll bar and rows follow.
void ScrollRowsTo(TreeListState& s, int top);
// Moves the content to pixel `x` (clamped); scroll bar, rows and header follow.
void ScrollXTo(TreeListState& s, int x);
// The same two moves to a position the caller has clamped in its own way
// (TVM_ENSUREVISIBLE); nothing happens for the current position.
void SetTopRow(TreeListState& s, int top);
void SetScrollX(TreeListState& s, int x);
void UpdateHScroll(TreeListState& s);
void UpdateVScroll(TreeListState& s);
// A scroll-bar cache value that no real range matches: the next update applies.
constexpr int kStaleScrollCache = -1;
// Places the header over the content: from -ScrollX to the client's right edge.
void MoveHeader(const TreeListState& s, bool repaint = true);

// Repaint requests: invalidate, without erasing, what has to be drawn again.
void RepaintRows(const TreeListState& s);
void RepaintRow(const TreeListState& s, uint32_t n);
void RepaintCell(const TreeListState& s, uint32_t n, uint32_t column);
void RepaintColumn(const TreeListState& s, uint32_t column);
// Row index of item n when it is on the page, else -1.
int PageRowOf(const TreeListState& s, uint32_t n);

// ---------------------------------------------------------------------------
// Selection (Selection.cpp)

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

// ---------------------------------------------------------------------------
// Texts

// Compares UTF-16 texts code unit by code unit, folding only A-Z to a-z.
int CompareTextsFoldAscii(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB);
