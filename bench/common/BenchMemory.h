// The benchmarks' memory figure: bytes in use in every heap of the process.
#pragma once

#include <windows.h>

#include <cstddef>

// Busy blocks and their overhead in every heap (large blocks are reported
// by the heap walk as well).
inline size_t HeapBytesInUse() {
    HANDLE heaps[64];
    const DWORD count = ::GetProcessHeaps(64, heaps);
    size_t used = 0;
    for (DWORD h = 0; h < count && h < 64; ++h) {
        PROCESS_HEAP_ENTRY entry = {};
        ::HeapLock(heaps[h]);
        while (::HeapWalk(heaps[h], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData + entry.cbOverhead;
        }
        ::HeapUnlock(heaps[h]);
    }
    return used;
}
