// Inserting and removing columns: the column records, their cell tables,
// the header's items and every column number the state keeps. All with the
// lock held.
#pragma once

#include "TreeListState.h"

// TLM_ADDCOLUMNW: a column before `position` (at the end for a position
// beyond the last); its index, -1 on failure.
int InsertColumn(TreeListState& s, ULONG_PTR position, const TLCOLINFOW& r);
// TLM_REMOVECOLUMN: column c, c below ColumnCount, with its cells.
bool RemoveColumn(TreeListState& s, uint32_t c);
