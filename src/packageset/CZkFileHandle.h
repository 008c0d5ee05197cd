// The handle object of the package set and of the pak system: the void* a host holds.
#ifndef ZK_PACKAGESET_CZKFILEHANDLE_H
#define ZK_PACKAGESET_CZKFILEHANDLE_H

#include <cstdint>
#include <cstdio>

#include "ZkPackage.h"
#include "common/CRefString.h"
#include "common/CUncompBlockInfo.h"

class CZkFileHandle {
public:
    enum Kind { KIND_DISK = 1, KIND_PACKED = 2 };

    CZkFileHandle() = default;
    CZkFileHandle(const CZkFileHandle&) = delete;
    CZkFileHandle& operator=(const CZkFileHandle&) = delete;
    // Closes the disk stream and frees the cached block.
    virtual ~CZkFileHandle();

    // The seek of a file read from memory (packed and pak files): refused only when the
    // position already lies beyond the length; the new position is computed in unsigned
    // 32-bit arithmetic (a negative result wraps) and not compared with the length; an
    // unknown origin leaves it.
    bool SeekInMemory(long offset, ZKSEEKMODE origin);

    FILE* diskFile = nullptr;     // stream of a loose file; null for packed files
    CRefString name;              // the file name as looked up
    CUncompBlockInfo blockCache;  // one inflated block (pak files: the whole file)
    uint32_t length = 0;          // fixed at open
    uint32_t position = 0;
    int kind = 0;                 // KIND_DISK or KIND_PACKED
    // The CZkFile that made it, or the pak record of the pak that holds the file;
    // a handle without owner reads nothing and refuses to seek and close.
    void* owner = nullptr;
};

#endif
