/*
 * Turns pack heads and file-info records into bytes and back, and judges whether a record's sizes
 * are plausible. Writing goes through one template per structure, shared by the FILE and
 * WritableFile overloads, so both sinks get the same layout. Reading goes through a ByteCursor
 * that moves only past a complete structure; ReadDPackTable relies on this to retry a record cut
 * by a window's edge once more bytes are there.
 */
#include "datapack/DataPackFormat.h"

#include <algorithm>
#include <cstring>

#include "common/ByteCursor.h"
#include "common/Codec.h"
#include "common/LittleEndian.h"
#include "common/WindowedRead.h"
#include "common/platform.h"

namespace {
// A count of 0, as for an empty name, succeeds without touching the sink.
bool WriteExactly(FILE* f, const void* buffer, size_t count) {
    return count == 0 || zkplat::FileWrite(buffer, 1, count, f) == count;
}

bool WriteExactly(zkplat::WritableFile& file, const void* buffer, size_t count) {
    return count == 0 || file.Append(buffer, count);
}

template <class Sink>
bool WriteHead(Sink& to, const DPackHead& head) {
    // Fields are placed one by one at fixed offsets, so neither struct padding nor the host's byte
    // order reaches the disk: 16 reserved bytes plus four integers make 32.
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
    // Checked before the narrowing below, where 256 would become 0; nothing is written for a
    // refused name.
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

// After false the cursor is unmoved, but head may be partly filled.
bool ReadDPackHead(ByteCursor& in, DPackHead* head) {
    ByteCursor from = in;  // the fields are taken all or none
    if (!from.Bytes(head->reserved, sizeof(head->reserved)) || !from.U32(head->formatTag) ||
        !from.U32(head->reserved2) || !from.U32(head->dataSize) || !from.U32(head->fileCount))
        return false;
    in = from;
    return true;
}

bool ReadDPackRecord(ByteCursor& in, const char** name, uint32_t* length, DFileInfo* info) {
    ByteCursor from = in;
    uint8_t n = 0;
    const unsigned char* bytes = from.U8(n) ? from.Take(n) : nullptr;
    // Filled aside, so a record cut short leaves the caller's outputs untouched.
    DFileInfo read;
    if (!bytes || !from.U32(read.size) || !from.U32(read.packedSize) || !from.U32(read.offset)) return false;
    *name = reinterpret_cast<const char*>(bytes);
    *length = n;
    *info = read;
    in = from;
    return true;
}

bool ReadDPackHead(zkplat::ReadOnlyFile& file, uint64_t offset, DPackHead* head) {
    unsigned char bytes[kDPackHeadSize];
    const size_t got = file.ReadAt(bytes, sizeof(bytes), offset);
    ByteCursor in(bytes, got < sizeof(bytes) ? got : sizeof(bytes));
    return ReadDPackHead(in, head);
}

namespace {
// The records of a table as they come in windows.
class TableReader final : public WindowReader {
public:
    TableReader(uint32_t count, const DPackRecordFn& record) : m_count(count), m_record(record) {}
    // Returns how many bytes whole records used up. With 3-byte names a record takes 1 + 3 + 12 =
    // 16 bytes, so a window of 40 yields two records and returns 32; the other 8 count as cut
    // short for good only if last is set.
    size_t Feed(const unsigned char* bytes, size_t size, bool last) override {
        ByteCursor in(bytes, size);
        while (!Done()) {
            const size_t at = in.At();
            const char* name = nullptr;
            uint32_t length = 0;
            DFileInfo info;
            if (!ReadDPackRecord(in, &name, &length, &info)) {
                m_stopped = last;  // cut short for good, or read again with what follows
                break;
            }
            // name points into this window, so the callback must copy what it keeps. A refused
            // record counts in neither m_read nor m_taken.
            if (!m_record(name, length, info)) {
                m_stopped = true;
                m_taken += at;
                return at;
            }
            ++m_read;
        }
        m_taken += in.At();
        return in.At();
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

bool ReadDPackTable(zkplat::ReadOnlyFile& file, uint64_t offset, uint64_t limit, uint32_t count,
                    const DPackRecordFn& record, uint64_t* taken) {
    TableReader reader(count, record);
    auto readAt = [&file](void* buffer, size_t size, uint64_t at) { return file.ReadAt(buffer, size, at); };
    const bool read = ReadInWindows(readAt, offset, limit, kMaxDPackRecordSize, reader);
    *taken = reader.Taken();
    return read && reader.Whole();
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
    // The offset is tested first because dataSize - offset would otherwise wrap around. With
    // dataSize 100, offset 90 and packedSize 20, only 10 stored bytes count.
    uint64_t stored = info.offset >= dataSize ? 0 : std::min<uint64_t>(info.packedSize, dataSize - info.offset);
    return info.size == 0 || info.size <= zkcodec::MaxInflatedSize(stored);
}

uint32_t DPackCompressCapacity(uint32_t size) {
    // A size of 1000 gives 1116. The result passes through 64 bits because converting a double
    // beyond the 32-bit range directly is undefined.
    double capacity = static_cast<double>(size) * static_cast<double>(1.1f) + 16.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(capacity));
}
