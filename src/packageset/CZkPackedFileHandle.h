// The handle of a member of a package, read block by block through its entry's package.
#ifndef ZK_PACKAGESET_CZKPACKEDFILEHANDLE_H
#define ZK_PACKAGESET_CZKPACKEDFILEHANDLE_H

#include "packageset/CZkBlockFileHandle.h"

class CZkFile;

class CZkPackedFileHandle : public CZkBlockFileHandle {
public:
    // The entry whose package holds the member, which reads and closes it; a handle without
    // owner reads nothing and refuses to seek, test its end and close.
    CZkFile* owner = nullptr;
};

#endif
