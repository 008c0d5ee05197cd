// The bytes of a data pack file: a 32-byte head, one file-info record per file, then the
// data area of zlib streams. Integers are little-endian and unaligned.
#ifndef ZK_DATAPACK_DATAPACKFORMAT_H
#define ZK_DATAPACK_DATAPACKFORMAT_H

#include <cstdint>
#include <cstdio>
#include <functional>

#include "common/platform_files.h"

class ByteCursor;

constexpr uint32_t kDPackHeadSize = 32;
constexpr uint32_t kDFileInfoSize = 12;  // size, packedSize, offset of one record
constexpr uint32_t kMaxDPackNameLength = 255;  // the name length is one byte on disk
constexpr int kDPackCompressLevel = 9;

struct DPackHead {
    uint8_t reserved[16];  // written as zeros, ignored on reading
    uint32_t formatTag;    // written as 1, ignored on reading
    uint32_t reserved2;    // written as 0, ignored on reading
    uint32_t dataSize;     // length of the data area
    uint32_t fileCount;    // records in the file-info table
};

// The last twelve bytes of a file-info record.
struct DFileInfo {
    uint32_t size = 0;        // uncompressed length
    uint32_t packedSize = 0;  // length of the stream; 0 for an empty file
    uint32_t offset = 0;      // stream position counted from the start of the data area
};

// The head of a new pack.
DPackHead MakeDPackHead(uint32_t dataSize, uint32_t fileCount);

// The largest table record: length byte, a name of 255 bytes, size, packedSize, offset.
constexpr uint32_t kMaxDPackRecordSize = 1 + kMaxDPackNameLength + kDFileInfoSize;

// Through a cursor over bytes already read; false (the cursor where it was) when they are
// not all there.
bool ReadDPackHead(ByteCursor& in, DPackHead* head);
// One table record: its name (length byte, then the bytes; name points into the cursor's
// bytes and is not terminated) and its info.
bool ReadDPackRecord(ByteCursor& in, const char** name, uint32_t* length, DFileInfo* info);

// The head at offset of the file; false when its 32 bytes are not all there.
bool ReadDPackHead(zkplat::ReadOnlyFile& file, uint64_t offset, DPackHead* head);
// The table of count records at offset of the file, within limit bytes, read by position in
// windows and through ReadDPackRecord: record(name, length, info) for each in table order.
// True when all count records were read; false when one is cut short, a read fails, or
// record says stop. taken receives the bytes of the whole records read.
using DPackRecordFn = std::function<bool(const char* name, uint32_t length, const DFileInfo& info)>;
bool ReadDPackTable(zkplat::ReadOnlyFile& file, uint64_t offset, uint64_t limit, uint32_t count,
                    const DPackRecordFn& record, uint64_t* taken);

// Each writes at the stream's current position (appends to the file); false when a byte
// could not be written.
bool WriteDPackHead(FILE* f, const DPackHead& head);
bool WriteDPackHead(zkplat::WritableFile& file, const DPackHead& head);
// One whole record: length byte, name, size, packedSize, offset. The name is at most 255 bytes.
bool WriteDPackRecord(FILE* f, const char* name, uint32_t nameLength, const DFileInfo& info);
bool WriteDPackRecord(zkplat::WritableFile& file, const char* name, uint32_t nameLength,
                      const DFileInfo& info);

// False when a record's size is more than the bytes of its stream that lie inside the data
// area (dataSize bytes) could inflate to: such a claim is damage, refused before memory for
// it is taken.
bool DFileClaimIsBacked(const DFileInfo& info, uint32_t dataSize);

// The output area CompressFile allocates: size x 1.1 (single precision) + 16, low 32 bits.
uint32_t DPackCompressCapacity(uint32_t size);

#endif
