// The result view's contents, shared by the dialog and the benchmarks that
// measure it: the six columns and those of the totals, the extended styles
// and the caller data every item carries.
#pragma once

#include <windows.h>

// The caption of the column of the share of the parent.
inline constexpr wchar_t kShareCaption[] = L"% of Parent";

void SetUpResultView(HWND treeList);
