/*
 * Replaces global new and delete with versions over the process heap, so that a chosen allocation
 * can throw std::bad_alloc.
 */
#include "AllocationFault.h"

#include <windows.h>

#include <new>

namespace testsupport {

AllocationFault g_allocationFault;

}  // namespace testsupport

using testsupport::g_allocationFault;

void* operator new(size_t size) {
    if (g_allocationFault.armed) {
        ++g_allocationFault.count;
        // Counting from zero, failAt 3 makes the third armed allocation throw; the fourth succeeds
        // unless persistent is set.
        if (g_allocationFault.count == g_allocationFault.failAt ||
            (g_allocationFault.persistent && g_allocationFault.count > g_allocationFault.failAt))
            throw std::bad_alloc();
    }
    if (void* p = ::HeapAlloc(::GetProcessHeap(), 0, size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p) ::HeapFree(::GetProcessHeap(), 0, p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
