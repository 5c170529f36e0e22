// Sorting and the text comparison it uses.
#pragma once

#include "TreeListState.h"

// Compares UTF-16 texts code unit by code unit, folding only A-Z to a-z.
int CompareTextsFoldAscii(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB);

// How SortChildren compares siblings: by the caller's function of their
// Param values, by its function of their item numbers, or (both null) by
// their texts.
struct SortCompare {
    PFNTVCOMPARE byParam = nullptr;
    PFNTLCOMPARE byItems = nullptr;
    LPARAM param = 0;             // the caller's value passed to the function
};
// Sorts the children of `given` (kHandleRoot: the root items), with
// `recursive` every list below it first. 1 done, 0 bad item, busy, or the
// comparison failed.
LRESULT SortChildren(TreeListState& s, uint32_t given, bool recursive, const SortCompare& compare = {});
