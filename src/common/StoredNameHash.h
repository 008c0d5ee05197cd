// The hash of a name that the category index stores and that keys the pak tables and the
// pack-file pool (the exported FileNameHash hands it to hosts). Unlike NameHash it is written
// to disk, so it never changes.
#ifndef ZK_COMMON_STOREDNAMEHASH_H
#define ZK_COMMON_STOREDNAMEHASH_H

#include <cstdint>

uint32_t StoredNameHash(const char* name);

#endif
