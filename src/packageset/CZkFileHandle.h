// What every handle of the package set and of the pak system has: the void* a host holds
// names one of these (through its slot). The class says where the bytes come from:
// CZkLooseFileHandle (a loose file's stream), CZkPackedFileHandle (a package member's
// blocks) and CPakFileHandle (a pak file read whole), each with its own owner.
#ifndef ZK_PACKAGESET_CZKFILEHANDLE_H
#define ZK_PACKAGESET_CZKFILEHANDLE_H

#include <cstdint>

#include "common/CRefString.h"

class CZkFileHandle {
public:
    // Which class a handle is, so that a store tells its kinds apart without a virtual call.
    enum Kind { KIND_DISK = 1, KIND_PACKED = 2 };

    CZkFileHandle(const CZkFileHandle&) = delete;
    CZkFileHandle& operator=(const CZkFileHandle&) = delete;
    virtual ~CZkFileHandle() = default;

    long Length() const { return static_cast<long>(length); }

    const Kind kind;
    CRefString name;      // the file name as looked up
    uint32_t length = 0;  // fixed at open

protected:
    explicit CZkFileHandle(Kind made) : kind(made) {}
};

#endif
