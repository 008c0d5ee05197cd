// The pool of pack files that a data pack reads through when the pak system gives it one
// (the pak system's FileDescriptorMgr is that pool); a pack without a pool opens its own
// file.
#ifndef ZK_DATAPACK_PACKFILEPOOL_H
#define ZK_DATAPACK_PACKFILEPOOL_H

#include <cstdint>

#include "ZkPackage.h"
#include "common/platform_files.h"

class PackFilePool : public IFileDescriptorMgr {
public:
    using IFileDescriptorMgr::CloseFileDesc;
    // Closes the stream of the one path bound under key: an idle one now, a bound one at its
    // last unbind.
    virtual void CloseFileDesc(const char* path, uint32_t key) = 0;
    // The descriptor's file, to be read by position between a bind and its unbind; null for
    // a null descriptor.
    virtual zkplat::ReadOnlyFile* GetDescReader(FileDesc* desc) = 0;
};

#endif
