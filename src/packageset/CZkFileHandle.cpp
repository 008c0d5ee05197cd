/*
 * Answers seek, tell and end-of-file by the handle's kind: a disk handle asks its stream, a packed
 * one works on position and length in memory, and other kinds are refused.
 */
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
        // With length 100, an offset of -10 becomes 0xFFFFFFF6 and the sum wraps to 90.
        case ZKSEEKMODE_END: position = length + delta; break;
    }
    return true;
}

bool CZkFileHandle::Seek(long offset, ZKSEEKMODE origin) {
    if (kind == KIND_DISK) return diskFile && zkplat::FileSeek(diskFile, offset, origin) == 0;
    return kind == KIND_PACKED && SeekInMemory(offset, origin);
}

long CZkFileHandle::Tell() const {
    if (kind == KIND_DISK) return diskFile ? zkplat::FileTell(diskFile) : -1;
    return kind == KIND_PACKED ? static_cast<long>(TellInMemory()) : -1;
}

bool CZkFileHandle::IsEof() const {
    if (kind == KIND_DISK) return diskFile && zkplat::FileEof(diskFile);
    return kind == KIND_PACKED && IsEofInMemory();
}
