#include "datapack/DataPackFormat.h"

#include <algorithm>
#include <cstring>

#include "common/ByteCursor.h"
#include "common/Codec.h"
#include "common/LittleEndian.h"
#include "common/platform.h"
#include "package/CFileHelper.h"

namespace {
bool ReadExactly(FILE* f, void* buffer, size_t count) {
    return count == 0 || zkplat::FileRead(buffer, 1, count, f) == count;
}

bool ReadExactly(CFileHelper& reader, void* buffer, size_t count) {
    return count == 0 || reader.ReadBytes(buffer, count) == count;
}

bool WriteExactly(FILE* f, const void* buffer, size_t count) {
    return count == 0 || zkplat::FileWrite(buffer, 1, count, f) == count;
}

bool WriteExactly(zkplat::WritableFile& file, const void* buffer, size_t count) {
    return count == 0 || file.Append(buffer, count);
}

template <class Source>
bool ReadHead(Source& from, DPackHead* head) {
    uint8_t bytes[kDPackHeadSize];
    if (!ReadExactly(from, bytes, sizeof(bytes))) return false;
    ByteCursor cursor(bytes, sizeof(bytes));
    return cursor.Bytes(head->reserved, sizeof(head->reserved)) && cursor.U32(head->formatTag) &&
           cursor.U32(head->reserved2) && cursor.U32(head->dataSize) &&
           cursor.U32(head->fileCount);
}

template <class Source>
bool ReadInfo(Source& from, DFileInfo* info) {
    uint8_t bytes[kDFileInfoSize];
    if (!ReadExactly(from, bytes, sizeof(bytes))) return false;
    ByteCursor cursor(bytes, sizeof(bytes));
    return cursor.U32(info->size) && cursor.U32(info->packedSize) && cursor.U32(info->offset);
}

template <class Source>
bool ReadName(Source& from, char (&name)[kMaxDPackNameLength + 1], uint32_t* length) {
    uint8_t n = 0;
    if (!ReadExactly(from, &n, 1) || !ReadExactly(from, name, n)) return false;
    name[n] = '\0';
    *length = n;
    return true;
}

template <class Sink>
bool WriteHead(Sink& to, const DPackHead& head) {
    uint8_t bytes[kDPackHeadSize];
    memcpy(bytes, head.reserved, sizeof(head.reserved));
    PutU32(bytes + 16, head.formatTag);
    PutU32(bytes + 20, head.reserved2);
    PutU32(bytes + 24, head.dataSize);
    PutU32(bytes + 28, head.fileCount);
    return WriteExactly(to, bytes, sizeof(bytes));
}

template <class Sink>
bool WriteRecord(Sink& to, const char* name, uint32_t nameLength, const DFileInfo& info) {
    if (nameLength > kMaxDPackNameLength) return false;
    uint8_t n = static_cast<uint8_t>(nameLength);
    uint8_t bytes[kDFileInfoSize];
    PutU32(bytes, info.size);
    PutU32(bytes + 4, info.packedSize);
    PutU32(bytes + 8, info.offset);
    return WriteExactly(to, &n, 1) && WriteExactly(to, name, nameLength) &&
           WriteExactly(to, bytes, sizeof(bytes));
}
}  // namespace

DPackHead MakeDPackHead(uint32_t dataSize, uint32_t fileCount) {
    DPackHead head;
    memset(&head, 0, sizeof(head));
    head.formatTag = 1;
    head.dataSize = dataSize;
    head.fileCount = fileCount;
    return head;
}

bool ReadDPackHead(FILE* f, DPackHead* head) { return ReadHead(f, head); }
bool ReadDPackHead(CFileHelper& reader, DPackHead* head) { return ReadHead(reader, head); }

bool ReadDFileInfo(FILE* f, DFileInfo* info) { return ReadInfo(f, info); }
bool ReadDFileInfo(CFileHelper& reader, DFileInfo* info) { return ReadInfo(reader, info); }

bool ReadDPackName(FILE* f, char (&name)[kMaxDPackNameLength + 1], uint32_t* length) {
    return ReadName(f, name, length);
}
bool ReadDPackName(CFileHelper& reader, char (&name)[kMaxDPackNameLength + 1], uint32_t* length) {
    return ReadName(reader, name, length);
}

bool WriteDPackHead(FILE* f, const DPackHead& head) { return WriteHead(f, head); }
bool WriteDPackHead(zkplat::WritableFile& file, const DPackHead& head) { return WriteHead(file, head); }

bool WriteDPackRecord(FILE* f, const char* name, uint32_t nameLength, const DFileInfo& info) {
    return WriteRecord(f, name, nameLength, info);
}
bool WriteDPackRecord(zkplat::WritableFile& file, const char* name, uint32_t nameLength,
                      const DFileInfo& info) {
    return WriteRecord(file, name, nameLength, info);
}

bool DFileClaimIsBacked(const DFileInfo& info, uint32_t dataSize) {
    uint64_t stored = info.offset >= dataSize ? 0 : std::min<uint64_t>(info.packedSize, dataSize - info.offset);
    return info.size == 0 || info.size <= zkcodec::MaxInflatedSize(stored);
}

uint32_t DPackCompressCapacity(uint32_t size) {
    double capacity = static_cast<double>(size) * static_cast<double>(1.1f) + 16.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(capacity));
}
