#include "datapack/DataPackFormat.h"

#include <algorithm>
#include <cstring>

#include "common/ByteCursor.h"
#include "common/Codec.h"
#include "common/LittleEndian.h"
#include "common/WindowedRead.h"
#include "common/platform.h"

namespace {
bool ReadExactly(FILE* f, void* buffer, size_t count) {
    return count == 0 || zkplat::FileRead(buffer, 1, count, f) == count;
}

bool WriteExactly(FILE* f, const void* buffer, size_t count) {
    return count == 0 || zkplat::FileWrite(buffer, 1, count, f) == count;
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

bool ReadDPackHead(ByteCursor& in, DPackHead* head) {
    return in.Bytes(head->reserved, sizeof(head->reserved)) && in.U32(head->formatTag) &&
           in.U32(head->reserved2) && in.U32(head->dataSize) && in.U32(head->fileCount);
}

bool ReadDPackRecord(ByteCursor& in, const char** name, uint32_t* length, DFileInfo* info) {
    uint8_t n = 0;
    const unsigned char* bytes = in.U8(n) ? in.Take(n) : nullptr;
    if (!bytes || !in.U32(info->size) || !in.U32(info->packedSize) || !in.U32(info->offset)) return false;
    *name = reinterpret_cast<const char*>(bytes);
    *length = n;
    return true;
}

bool ReadDPackHead(FILE* f, DPackHead* head) {
    uint8_t bytes[kDPackHeadSize];
    if (!ReadExactly(f, bytes, sizeof(bytes))) return false;
    ByteCursor cursor(bytes, sizeof(bytes));
    return ReadDPackHead(cursor, head);
}

namespace {
// The records of a table as they come in windows.
class TableReader final : public WindowReader {
public:
    TableReader(uint32_t count, const DPackRecordFn& record) : m_count(count), m_record(record) {}
    size_t Feed(const unsigned char* bytes, size_t size, bool last) override {
        size_t used = 0;
        while (!Done()) {
            ByteCursor in(bytes + used, size - used);
            const char* name = nullptr;
            uint32_t length = 0;
            DFileInfo info;
            if (!ReadDPackRecord(in, &name, &length, &info)) {
                m_stopped = last;  // cut short for good, or read again with what follows
                break;
            }
            if (!m_record(name, length, info)) {
                m_stopped = true;
                break;
            }
            used += in.At();
            ++m_read;
        }
        m_taken += used;
        return used;
    }
    bool Done() const override { return m_stopped || m_read == m_count; }
    bool Whole() const { return !m_stopped && m_read == m_count; }
    uint64_t Taken() const { return m_taken; }

private:
    const uint32_t m_count;
    const DPackRecordFn& m_record;
    uint32_t m_read = 0;
    uint64_t m_taken = 0;
    bool m_stopped = false;
};
}  // namespace

bool ReadDPackTable(FILE* f, uint64_t offset, uint64_t limit, uint32_t count, const DPackRecordFn& record,
                    uint64_t* taken) {
    TableReader reader(count, record);
    auto readAt = [f](void* buffer, size_t size, uint64_t at) { return zkplat::FileReadAt(f, buffer, size, at); };
    const bool read = ReadInWindows(readAt, offset, limit, kMaxDPackRecordSize, reader);
    *taken = reader.Taken();
    return read && reader.Whole();
}

bool WriteDPackHead(FILE* f, const DPackHead& head) {
    uint8_t bytes[kDPackHeadSize];
    memcpy(bytes, head.reserved, sizeof(head.reserved));
    PutU32(bytes + 16, head.formatTag);
    PutU32(bytes + 20, head.reserved2);
    PutU32(bytes + 24, head.dataSize);
    PutU32(bytes + 28, head.fileCount);
    return WriteExactly(f, bytes, sizeof(bytes));
}

bool WriteDPackRecord(FILE* f, const char* name, uint32_t nameLength, const DFileInfo& info) {
    if (nameLength > kMaxDPackNameLength) return false;
    uint8_t n = static_cast<uint8_t>(nameLength);
    uint8_t bytes[kDFileInfoSize];
    PutU32(bytes, info.size);
    PutU32(bytes + 4, info.packedSize);
    PutU32(bytes + 8, info.offset);
    return WriteExactly(f, &n, 1) && WriteExactly(f, name, nameLength) &&
           WriteExactly(f, bytes, sizeof(bytes));
}

bool DFileClaimIsBacked(const DFileInfo& info, uint32_t dataSize) {
    uint64_t stored = info.offset >= dataSize ? 0 : std::min<uint64_t>(info.packedSize, dataSize - info.offset);
    return info.size == 0 || info.size <= zkcodec::MaxInflatedSize(stored);
}

uint32_t DPackCompressCapacity(uint32_t size) {
    double capacity = static_cast<double>(size) * static_cast<double>(1.1f) + 16.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(capacity));
}
