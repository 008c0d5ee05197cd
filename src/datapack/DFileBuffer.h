// A file queued for, or being written into, a data pack.
#ifndef ZK_DATAPACK_DFILEBUFFER_H
#define ZK_DATAPACK_DFILEBUFFER_H

#include <string>

#include "datapack/DataPackFormat.h"

// size, packedSize and offset come first, laid out as the record's DFileInfo.
struct DFileBuffer : DFileInfo {
    DFileBuffer() = default;
    DFileBuffer(const DFileBuffer&) = delete;
    DFileBuffer& operator=(const DFileBuffer&) = delete;
    ~DFileBuffer() { FreeData(); }

    // Frees data if owned; afterwards the record holds no bytes and would own the next.
    void FreeData();

    unsigned char* data = nullptr;  // raw bytes, or after CompressFile the stream (malloc'd)
    bool ownsData = true;
    // In the queue: the path of the loose source file. In a save's working set: the name.
    std::string path;
};

#endif
