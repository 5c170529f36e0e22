// The result view's contents, shared by the dialog and the benchmarks that
// measure it: the six columns, the extended styles and the caller data
// every item carries.
#pragma once

#include <windows.h>

void SetUpResultView(HWND treeList);
