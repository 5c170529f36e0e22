#include "Memory.h"

#include <cstdlib>

long g_treeListAllocBudget = -1;

namespace {

bool AllowAllocation() {
    if (g_treeListAllocBudget < 0) return true;
    if (g_treeListAllocBudget == 0) return false;
    --g_treeListAllocBudget;
    return true;
}

}  // namespace

void* TlAlloc(size_t bytes) { return AllowAllocation() ? std::malloc(bytes ? bytes : 1) : nullptr; }

void* TlAllocZero(size_t bytes) { return AllowAllocation() ? std::calloc(1, bytes ? bytes : 1) : nullptr; }

void TlFree(void* p) { std::free(p); }
