// Caps on the process's address space, for tests that show what the library does when
// memory runs out (Linux only; run them in a child process).
#ifndef ZK_TESTS_SUPPORT_ADDRESSSPACE_H
#define ZK_TESTS_SUPPORT_ADDRESSSPACE_H

#include <cstddef>

#if defined(__linux__)
// Caps the address space at what is mapped now plus extra bytes (the hard limit stays, so
// the cap can be lifted again).
void LimitAddressSpace(size_t extra);
void LiftAddressSpaceLimit();
#endif

#endif
