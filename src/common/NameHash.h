// The hash of a normalised name that keys the in-memory name tables (package members, the
// package set). No file stores it, so it is free to change; it is never 0, which marks an
// empty slot.
#ifndef ZK_COMMON_NAMEHASH_H
#define ZK_COMMON_NAMEHASH_H

#include <cstddef>
#include <cstdint>

uint32_t NameHash(const char* name, size_t length);

#endif
