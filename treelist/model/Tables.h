// The tables of a tree-list: item numbers, item and cell records, texts
// and caller data areas. All with the lock held.
#pragma once

#include "TreeListState.h"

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
// The bytes of the chunks allocated to the cell table of column c (1 and
// up): what its cells cost the tables, 0 for a column no cell was written in.
size_t CellTableBytes(const TreeListState& s, uint32_t c);

// The caller data area of item n (ItemDataSize bytes, zero-filled when
// made), made on the first request and kept until the item is deleted;
// null for a number without an item, without caller data, or when out of
// memory.
BYTE* CallerAreaOf(TreeListState& s, uint32_t n);
// Frees the caller data area of item n, if it has one.
void FreeCallerArea(TreeListState& s, uint32_t n);
