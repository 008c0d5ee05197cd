#include "packageset/CZkFileHandle.h"

#include "common/platform.h"

CZkFileHandle::~CZkFileHandle() {
    if (diskFile) zkplat::FileClose(diskFile);
}
