/*
 * Puts a counting layer over the C heap: both allocators consult the budget before touching the
 * heap and count each block they hand out, and TlFree takes it off again.
 */
#include "Memory.h"

#include <cstdlib>

long g_treeListAllocBudget = -1;
long g_treeListLiveBlocks = 0;

namespace {

bool AllowAllocation() {
    if (g_treeListAllocBudget < 0) return true;
    if (g_treeListAllocBudget == 0) return false;
    --g_treeListAllocBudget;
    return true;
}

void* Counted(void* p) {
    if (p) ++g_treeListLiveBlocks;
    return p;
}

}  // namespace

// A request for zero bytes asks for one, so null means only failure.
void* TlAlloc(size_t bytes) { return AllowAllocation() ? Counted(std::malloc(bytes ? bytes : 1)) : nullptr; }

void* TlAllocZero(size_t bytes) { return AllowAllocation() ? Counted(std::calloc(1, bytes ? bytes : 1)) : nullptr; }

void TlFree(void* p) {
    if (p) --g_treeListLiveBlocks;
    std::free(p);
}
