/*
 * Moves the soft address-space limit of the process: down to its present mapped size plus an
 * allowance, and later back up to the hard limit.
 */
#include "support/AddressSpace.h"

#if defined(__linux__)
#include <sys/resource.h>

#include <cstdio>

void LimitAddressSpace(size_t extra) {
    unsigned long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        // The first field of statm is the total mapped size, counted in pages.
        if (fscanf(f, "%lu", &pages) != 1) pages = 0;
        fclose(f);
    }
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * 4096ul + extra;
    setrlimit(RLIMIT_AS, &limit);
}

void LiftAddressSpaceLimit() {
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}
#endif
