// The result view's contents, shared by the dialog and the benchmarks that
// measure it: the columns shown at first (the six and those of the totals,
// see ViewColumns.h), the extended styles and the caller data every item
// carries.
#pragma once

#include <windows.h>

// The caption of the column of the share of the parent.
inline constexpr wchar_t kShareCaption[] = L"% of Parent";

void SetUpResultView(HWND treeList);
