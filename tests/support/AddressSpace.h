// Caps on the process's address space, for tests that show what the library does when
// memory runs out (Linux only; run them in a child process).
#ifndef ZK_TESTS_SUPPORT_ADDRESSSPACE_H
#define ZK_TESTS_SUPPORT_ADDRESSSPACE_H

#include <cstddef>

// 1 where a cap is kept to: Linux without a sanitizer (whose allocator has address space of
// its own).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZK_ADDRESS_SPACE_CAPS 0
#endif
#endif
#if !defined(ZK_ADDRESS_SPACE_CAPS)
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZK_ADDRESS_SPACE_CAPS 1
#else
#define ZK_ADDRESS_SPACE_CAPS 0
#endif
#endif

#if defined(__linux__)
// Caps the address space at what is mapped now plus extra bytes (the hard limit stays, so
// the cap can be lifted again).
void LimitAddressSpace(size_t extra);
void LiftAddressSpaceLimit();
#endif

#endif
