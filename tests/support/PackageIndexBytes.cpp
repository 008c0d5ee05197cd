/*
 * Encodes a package index in memory as a header, the entries with their block records, then the
 * free records. The header is encoded last although it comes first, because the size of its entry
 * area is known only after the members have been gone through.
 */
#include "support/PackageIndexBytes.h"

std::string IndexOf(const std::vector<IndexMember>& members, const std::vector<FreeRecord>& spans) {
    PackageHeader header{};
    header.Reset();
    header.headerSize = kIndexHeaderSize;
    header.entryCount = static_cast<uint32_t>(members.size());
    header.freeCount = static_cast<uint32_t>(spans.size());
    std::string body;
    for (const IndexMember& m : members) {
        PackageEntry entry{};
        entry.blockCount = static_cast<int16_t>(m.blocks.size());
        entry.unpackedSize = m.unpackedSize;
        // The packed size is derived from the blocks: stored sizes of 100 and 50 give 150.
        for (const BlockRecord& b : m.blocks) entry.packedSize += b.storedSize;
        unsigned char fixed[kEntryFixedSize];
        entry.EncodeFixed(fixed);
        // The length prefix is one byte, so it can state a name of at most 255 bytes.
        body += static_cast<char>(m.name.size()) + m.name;
        body.append(reinterpret_cast<char*>(fixed), sizeof fixed);
        for (const BlockRecord& b : m.blocks) {
            unsigned char record[kBlockRecordSize];
            b.Encode(record);
            body.append(reinterpret_cast<char*>(record), sizeof record);
        }
        // A 5-byte name with two blocks adds 11 + 5 + 24 = 40. The free records below are not part
        // of this size.
        header.entryAreaSize += static_cast<uint32_t>(11 + m.name.size() + 12 * m.blocks.size());
    }
    for (const FreeRecord& span : spans) {
        unsigned char record[kFreeRecordSize];
        span.Encode(record);
        body.append(reinterpret_cast<char*>(record), sizeof record);
    }
    unsigned char raw[kIndexHeaderSize];
    header.Encode(raw);
    return std::string(reinterpret_cast<char*>(raw), sizeof raw) + body;
}

std::string DataHeaderOf(const std::string& index) { return index.substr(0, kDataHeaderSize); }
