// The on-disk records of a package (".zpi" index beside ".zpd" data) and the little-endian
// helpers that both the reader and the writer use. All integers are little-endian and
// unaligned; records follow one another without padding.
#ifndef ZK_PACKAGE_PACKAGEFORMAT_H
#define ZK_PACKAGE_PACKAGEFORMAT_H

#include <cstddef>
#include <cstdint>

#include "common/LittleEndian.h"

constexpr uint32_t kBlockSize = 0x200000;        // member bytes per block (2,097,152)
constexpr uint32_t kPackedCapacity = 0x210000;   // largest stored block stream (2,162,688)
constexpr size_t kIndexHeaderSize = 48;
constexpr size_t kDataHeaderSize = 32;           // the index header's first 32 bytes
constexpr size_t kEntryFixedSize = 10;           // block count, unpacked size, packed size
constexpr size_t kBlockRecordSize = 12;
constexpr size_t kFreeRecordSize = 8;
constexpr uint32_t kMaxDataFileSize = 0x7FFFFFFF;  // offsets stay signed-32-bit safe
constexpr uint32_t kMaxMemberSize = 0xFFFFFFFF;    // the unpacked size is 32-bit
extern const char kPackageMagic[16];             // "CobaltrixDatPkg" and one NUL

// Bytes of one entry record on disk: the length byte, the name, the fixed fields, the block
// records.
constexpr size_t EntryRecordSize(size_t nameLength, size_t blockCount) {
    return 1 + nameLength + kEntryFixedSize + kBlockRecordSize * blockCount;
}

struct PackageHeader {
    char magic[16];
    uint32_t wordA;
    uint32_t wordB;
    uint32_t wordC;
    uint32_t level;          // zlib level of every block added
    uint32_t headerSize;     // 48
    uint32_t entryCount;
    uint32_t entryAreaSize;  // sum of EntryRecordSize over the entries
    uint32_t freeCount;

    void Reset();  // magic and the creation values 1000, 0, 1, level 3
    void Encode(unsigned char (&out)[kIndexHeaderSize]) const;
    void Decode(const unsigned char (&in)[kIndexHeaderSize]);
    bool MagicMatches() const;
};

struct BlockRecord {
    uint32_t storedSize;    // bytes of the zlib stream in the data file
    uint32_t unpackedSize;  // member bytes the stream inflates to
    uint32_t offset;        // absolute position in the data file

    void Encode(unsigned char (&out)[kBlockRecordSize]) const;
    void Decode(const unsigned char* in);  // kBlockRecordSize bytes
};

struct FreeRecord {
    uint32_t size;
    uint32_t offset;
    // In memory only: the span may be handed out again. A span freed since the last
    // successful index write is still referenced by the index on disk, so it waits.
    bool reusable;

    void Encode(unsigned char (&out)[kFreeRecordSize]) const;
    void Decode(const unsigned char* in);  // kFreeRecordSize bytes
};

// The ten bytes stored in the index, then what the package keeps in memory beside them
// (ordered for the smallest record: the member index stores the name right after it).
struct PackageEntry {
    BlockRecord* blocks;  // blockCount records from the package's pool, not owned
    uint32_t unpackedSize;
    uint32_t packedSize;
    int16_t blockCount;
    int16_t written;      // blocks written so far while the member is added
    uint8_t nameLength;   // of the name that follows the entry in the member index

    void EncodeFixed(unsigned char (&out)[kEntryFixedSize]) const;
    void DecodeFixed(const unsigned char* in);  // kEntryFixedSize bytes
};

#endif
