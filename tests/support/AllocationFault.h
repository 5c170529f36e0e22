// Allocation failures on demand: this file replaces the program's global
// allocation functions (a test program that uses it links it in); while
// armed they count allocations and fail the one numbered failAt, and every
// later one when failing is persistent.
#pragma once

namespace testsupport {

struct AllocationFault {
    bool armed = false;
    bool persistent = false;
    long count = 0;
    long failAt = 0;
};

extern AllocationFault g_allocationFault;

}  // namespace testsupport
