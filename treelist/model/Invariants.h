// A checker (for tests and debugging) that walks the whole state of a
// tree-list window and reports the first broken invariant.
#pragma once

#include <windows.h>

#include <string>

// Empty when every invariant holds, else a description of the first one
// that does not. Call it between messages, never from inside a notification.
std::wstring CheckTreeListInvariants(HWND treeList);
