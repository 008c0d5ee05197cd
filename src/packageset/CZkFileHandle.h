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
    // Where the bytes come from: a loose file's stream, or memory (a package's blocks, a
    // pak file read whole).
    enum Kind { KIND_NONE = 0, KIND_DISK = 1, KIND_PACKED = 2 };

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
    uint32_t TellInMemory() const { return position; }
    bool IsEofInMemory() const { return position == length; }
    // A loose file seeks its stream, a file in memory as above; a handle of neither kind
    // refuses.
    bool Seek(long offset, ZKSEEKMODE origin);
    // The stream's position or the position in memory; -1 for a handle of neither kind.
    long Tell() const;
    // The stream's end-of-file indicator, or whether the position in memory is the length.
    bool IsEof() const;
    long Length() const { return static_cast<long>(length); }

    FILE* diskFile = nullptr;     // stream of a loose file; null for packed files
    CRefString name;              // the file name as looked up
    CUncompBlockInfo blockCache;  // one inflated block (pak files: the whole file)
    uint32_t length = 0;          // fixed at open
    uint32_t position = 0;
    Kind kind = KIND_NONE;
    // The CZkFile that made it, or the pak record of the pak that holds the file;
    // a handle without owner reads nothing and refuses to seek and close.
    void* owner = nullptr;
};

#endif
