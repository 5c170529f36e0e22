// Heap memory of the tree-list, with a seam through which tests make
// allocations fail.
#pragma once

#include <cstddef>

// Null when the memory cannot be had (or the test seam refuses it).
void* TlAlloc(size_t bytes);
void* TlAllocZero(size_t bytes);
void TlFree(void* p);

// Test seams: the number of allocations that still succeed before every
// further one fails (negative, the default: never fail), and the number of
// blocks allocated and not yet freed.
extern long g_treeListAllocBudget;
extern long g_treeListLiveBlocks;
