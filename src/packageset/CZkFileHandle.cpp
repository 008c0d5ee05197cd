#include "packageset/CZkFileHandle.h"

#include "common/platform.h"

CZkFileHandle::~CZkFileHandle() {
    if (diskFile) zkplat::FileClose(diskFile);
}

bool CZkFileHandle::SeekInMemory(long offset, ZKSEEKMODE origin) {
    if (position > length) return false;
    uint32_t delta = static_cast<uint32_t>(offset);
    switch (origin) {
        case ZKSEEKMODE_SET: position = delta; break;
        case ZKSEEKMODE_CUR: position += delta; break;
        case ZKSEEKMODE_END: position = length + delta; break;
    }
    return true;
}
