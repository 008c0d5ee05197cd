// A handle whose bytes are read from inflated blocks held in memory: a package member (the
// last block read) or a pak file (the whole file as one block). Its position is its own.
#ifndef ZK_PACKAGESET_CZKBLOCKFILEHANDLE_H
#define ZK_PACKAGESET_CZKBLOCKFILEHANDLE_H

#include <cstdint>

#include "ZkPackage.h"
#include "common/CUncompBlockInfo.h"
#include "packageset/CZkFileHandle.h"

class CZkBlockFileHandle : public CZkFileHandle {
public:
    // Refused only when the position already lies beyond the length; the new position is
    // computed in unsigned 32-bit arithmetic (a negative result wraps) and not compared
    // with the length; an unknown origin leaves it.
    bool Seek(long offset, ZKSEEKMODE origin);
    uint32_t Tell() const { return position; }
    bool IsEof() const { return position == length; }

    CUncompBlockInfo blockCache;  // one inflated block (pak files: the whole file); freed with the handle
    uint32_t position = 0;

protected:
    CZkBlockFileHandle() : CZkFileHandle(KIND_PACKED) {}
};

#endif
