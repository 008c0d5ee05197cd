/*
 * Hands reads, seeks and position queries to the stream in diskFile; without a stream they answer
 * -1 or false.
 */
#include "packageset/CZkLooseFileHandle.h"

#include "common/platform.h"

CZkLooseFileHandle::~CZkLooseFileHandle() {
    if (diskFile) zkplat::FileClose(diskFile);
}

// With length 100 and position 90, asking for 50 bytes yields 10, asking for 101 yields -1.
int CZkLooseFileHandle::Read(void* buffer, unsigned long count) {
    // Refused against the whole length, not what is left after the position.
    if (count > length || !diskFile) return -1;
    return static_cast<int>(zkplat::FileRead(buffer, 1, count, diskFile));
}

bool CZkLooseFileHandle::Seek(long offset, ZKSEEKMODE origin) {
    return diskFile && zkplat::FileSeek(diskFile, offset, origin) == 0;
}

long CZkLooseFileHandle::Tell() const { return diskFile ? zkplat::FileTell(diskFile) : -1; }

bool CZkLooseFileHandle::IsEof() const { return diskFile && zkplat::FileEof(diskFile); }
