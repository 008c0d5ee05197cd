// One inflated block of a packed file, as a file handle caches it.
#ifndef ZK_COMMON_CUNCOMPBLOCKINFO_H
#define ZK_COMMON_CUNCOMPBLOCKINFO_H

#include <cstdint>
#include <cstdlib>

class CUncompBlockInfo {
public:
    CUncompBlockInfo() = default;
    CUncompBlockInfo(const CUncompBlockInfo&) = delete;
    CUncompBlockInfo& operator=(const CUncompBlockInfo&) = delete;
    virtual ~CUncompBlockInfo() { free(data); }

    // Replaces the owned bytes (which come from malloc).
    void SetData(unsigned char* bytes) {
        free(data);
        data = bytes;
    }

    int blockIndex = -1;          // -1 when empty
    int blockCount = 0;
    unsigned char* data = nullptr;  // owned, malloc'd
    uint32_t size = 0;            // bytes of the block
    uint32_t start = 0;           // position of the block's first byte within the file
};

#endif
