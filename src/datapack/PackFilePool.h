// The pool of pack-file streams that a data pack reads through when the pak system gives it
// one (the pak system's FileDescriptorMgr is that pool); a pack without a pool opens its own
// stream.
#ifndef ZK_DATAPACK_PACKFILEPOOL_H
#define ZK_DATAPACK_PACKFILEPOOL_H

#include <cstdint>

#include "ZkPackage.h"

class PackFilePool : public IFileDescriptorMgr {
public:
    using IFileDescriptorMgr::CloseFileDesc;
    // Closes the stream of the one path bound under key: an idle one now, a bound one at its
    // last unbind.
    virtual void CloseFileDesc(const char* path, uint32_t key) = 0;
};

#endif
