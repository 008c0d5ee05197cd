// The handle of a loose file under a base directory: its stream, read as stdio reads it.
#ifndef ZK_PACKAGESET_CZKLOOSEFILEHANDLE_H
#define ZK_PACKAGESET_CZKLOOSEFILEHANDLE_H

#include <cstdio>

#include "ZkPackage.h"
#include "packageset/CZkFileHandle.h"

class CZkFile;

class CZkLooseFileHandle : public CZkFileHandle {
public:
    CZkLooseFileHandle() : CZkFileHandle(KIND_DISK) {}
    // Closes the stream.
    ~CZkLooseFileHandle() override;

    // What is left of count bytes (as fread returns it); -1 for a request larger than the
    // whole length, wherever the position, and for a handle without a stream.
    int Read(void* buffer, unsigned long count);
    // The stream's seek, position and end-of-file indicator (set only once a read has tried
    // to pass the end).
    bool Seek(long offset, ZKSEEKMODE origin);
    long Tell() const;
    bool IsEof() const;

    FILE* diskFile = nullptr;
    // The entry that made it and closes it; a handle without owner reads nothing and
    // refuses to seek, test its end and close.
    CZkFile* owner = nullptr;
};

#endif
