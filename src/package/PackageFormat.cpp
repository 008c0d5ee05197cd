#include "package/PackageFormat.h"

#include <cstring>

const char kPackageMagic[16] = "CobaltrixDatPkg";

uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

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
    for (int i = 0; i < 8; ++i) PutU32(out + 16 + 4 * i, words[i]);
}

void PackageHeader::Decode(const unsigned char (&in)[kIndexHeaderSize]) {
    memcpy(magic, in, 16);
    uint32_t* words[8] = {&wordA,      &wordB,      &wordC,         &level,
                          &headerSize, &entryCount, &entryAreaSize, &freeCount};
    for (int i = 0; i < 8; ++i) *words[i] = GetU32(in + 16 + 4 * i);
}

bool PackageHeader::MagicMatches() const { return strncmp(magic, kPackageMagic, 16) == 0; }

void BlockRecord::Encode(unsigned char (&out)[kBlockRecordSize]) const {
    PutU32(out, storedSize);
    PutU32(out + 4, unpackedSize);
    PutU32(out + 8, offset);
}

void BlockRecord::Decode(const unsigned char* in) {
    storedSize = GetU32(in);
    unpackedSize = GetU32(in + 4);
    offset = GetU32(in + 8);
}

void FreeRecord::Encode(unsigned char (&out)[kFreeRecordSize]) const {
    PutU32(out, size);
    PutU32(out + 4, offset);
}

void FreeRecord::Decode(const unsigned char* in) {
    size = GetU32(in);
    offset = GetU32(in + 4);
    reusable = true;
}

void PackageEntry::EncodeFixed(unsigned char (&out)[kEntryFixedSize]) const {
    PutU16(out, static_cast<uint16_t>(blockCount));
    PutU32(out + 2, unpackedSize);
    PutU32(out + 6, packedSize);
}

void PackageEntry::DecodeFixed(const unsigned char* in) {
    blockCount = static_cast<int16_t>(GetU16(in));
    unpackedSize = GetU32(in + 2);
    packedSize = GetU32(in + 6);
}
