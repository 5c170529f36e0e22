// The choice lists of column edit modes and edit requests: entries in an
// array of string pointers or in one separated string, read by index, found
// by text, and put into a combo box.
#pragma once

#include "TreeListState.h"

constexpr int kEntryBuffer = 256;             // a list entry copied for a cell
constexpr int kRequestEntryLimit = 1023;      // a list entry of the parent's request

struct ChoiceList {
    const void* data;
    bool pointers;        // an array of string pointers, else one separated string
    WCHAR separator;      // 0: NUL-terminated entries ending at an empty one
    UINT count;           // at most this many entries
};

// The list of a column's edit mode.
ChoiceList ColumnList(const TreeListColumn& column);
// Copies entry `index` into a kEntryBuffer buffer; false when there is none.
bool ChoiceAt(const ChoiceList& list, int index, WCHAR* out);
// Whether two counted texts are equal, code unit by code unit.
bool SameText(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB);
// The index of the last entry equal to `text`, -1 when none is.
int FindChoice(const ChoiceList& list, LPCWSTR text, int length);
// Adds the entries to a combo box (each cut to `limit` code units, at most
// kRequestEntryLimit); the index of the last entry equal to `text`, -1 when
// none is.
int FillCombo(HWND combo, const ChoiceList& list, LPCWSTR text, int length, int limit);
