/*
 * Converts the header, block, free and entry records between their structs and their little-endian
 * bytes on disk. Each Encode writes fields at fixed offsets and the matching Decode reads them
 * back in that order through a cursor, so the two must change together. Decoding passes judgement
 * on no value except through MagicMatches, which the index parser calls after decoding the header.
 */
#include "package/PackageFormat.h"

#include <cstring>
#include <initializer_list>

#include "common/ByteCursor.h"

const char kPackageMagic[16] = "CobaltrixDatPkg";

// headerSize, entryCount, entryAreaSize and freeCount keep their old values, so they must be set
// before Encode.
void PackageHeader::Reset() {
    memset(magic, 0, sizeof magic);
    strncpy(magic, kPackageMagic, sizeof magic);
    wordA = 1000;
    wordB = 0;
    wordC = 1;
    level = 3;
}

void PackageHeader::Encode(unsigned char (&out)[kIndexHeaderSize]) const {
    memcpy(out, magic, 16);
    const uint32_t words[8] = {wordA,      wordB,      wordC,         level,
                               headerSize, entryCount, entryAreaSize, freeCount};
    // The last word, freeCount, fills bytes 44 to 47. level ends at byte 32, so the data file's
    // shorter header stops right after it.
    for (int i = 0; i < 8; ++i) PutU32(out + 16 + 4 * i, words[i]);
}

void PackageHeader::Decode(const unsigned char (&in)[kIndexHeaderSize]) {
    ByteCursor cursor(in, kIndexHeaderSize);
    cursor.Bytes(magic, sizeof magic);
    for (uint32_t* word : {&wordA, &wordB, &wordC, &level, &headerSize, &entryCount,
                           &entryAreaSize, &freeCount})
        cursor.U32(*word);
}

// Comparing 16 characters takes in the NUL, so a longer text with the same beginning does not
// match.
bool PackageHeader::MagicMatches() const { return strncmp(magic, kPackageMagic, 16) == 0; }

void BlockRecord::Encode(unsigned char (&out)[kBlockRecordSize]) const {
    PutU32(out, storedSize);
    PutU32(out + 4, unpackedSize);
    PutU32(out + 8, offset);
}

void BlockRecord::Decode(const unsigned char* in) {
    ByteCursor cursor(in, kBlockRecordSize);
    cursor.U32(storedSize);
    cursor.U32(unpackedSize);
    cursor.U32(offset);
}

void FreeRecord::Encode(unsigned char (&out)[kFreeRecordSize]) const {
    PutU32(out, size);
    PutU32(out + 4, offset);
}

void FreeRecord::Decode(const unsigned char* in) {
    ByteCursor cursor(in, kFreeRecordSize);
    cursor.U32(size);
    cursor.U32(offset);
    // The index on disk already lists this span as free, so it need not wait for another index
    // write.
    reusable = true;
}

void PackageEntry::EncodeFixed(unsigned char (&out)[kEntryFixedSize]) const {
    PutU16(out, static_cast<uint16_t>(blockCount));
    PutU32(out + 2, unpackedSize);
    PutU32(out + 6, packedSize);
}

void PackageEntry::DecodeFixed(const unsigned char* in) {
    ByteCursor cursor(in, kEntryFixedSize);
    uint16_t count = 0;
    cursor.U16(count);
    // The cast brings the sign back: stored 0xFFFF becomes -1, which the index parser refuses.
    blockCount = static_cast<int16_t>(count);
    cursor.U32(unpackedSize);
    cursor.U32(packedSize);
}
