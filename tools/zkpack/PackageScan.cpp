#include "PackageScan.h"

#include <algorithm>
#include <cstring>

#include "DiskFiles.h"
#include "common/ByteCursor.h"
#include "common/platform.h"
#include "package/PackageSpace.h"

namespace {

std::string Format(const char* format, unsigned long long a, unsigned long long b = 0,
                   unsigned long long c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

bool ReadMember(ByteCursor& reader, size_t number, ScannedMember& member,
                std::vector<std::string>& damage) {
    size_t start = reader.At();
    const unsigned char* length = reader.Take(1);
    const unsigned char* name = length ? reader.Take(*length) : nullptr;
    const unsigned char* fixed = name ? reader.Take(kEntryFixedSize) : nullptr;
    if (!fixed) {
        damage.push_back(
            Format("index cut short: entry %llu at byte %llu is incomplete", number, start));
        return false;
    }
    if (*length == 0)
        damage.push_back(Format("entry %llu at byte %llu has an empty name", number, start));
    member.name.assign(reinterpret_cast<const char*>(name), *length);
    PackageEntry entry{};
    entry.DecodeFixed(fixed);
    member.blockCount = entry.blockCount;
    member.unpackedSize = entry.unpackedSize;
    member.packedSize = entry.packedSize;
    if (entry.blockCount < 0) {
        damage.push_back("entry " + std::to_string(number) + " (" + member.name +
                         ") has a negative block count");
        return false;
    }
    const unsigned char* records =
        reader.Take(kBlockRecordSize * static_cast<size_t>(entry.blockCount));
    if (!records) {
        damage.push_back("index cut short: the block records of entry " + std::to_string(number) +
                         " (" + member.name + ") are incomplete");
        return false;
    }
    member.blocks.resize(static_cast<size_t>(entry.blockCount));
    for (size_t k = 0; k < member.blocks.size(); ++k)
        member.blocks[k].Decode(records + k * kBlockRecordSize);
    return true;
}

}  // namespace

bool ScanPackage(const std::string& indexPath, const std::string& dataPath, PackageScan& scan) {
    std::string bytes;
    if (!ReadWholeFile(indexPath, bytes)) {
        scan.damage.push_back("the index file cannot be read");
        return false;
    }
    scan.indexLength = static_cast<int64_t>(bytes.size());
    scan.dataLength = FileLength(dataPath);
    if (std::unique_ptr<zkplat::ReadOnlyFile> data = zkplat::OpenReadOnly(dataPath.c_str())) {
        scan.dataHeader.assign(kDataHeaderSize, '\0');
        scan.dataHeader.resize(data->ReadAt(&scan.dataHeader[0], kDataHeaderSize, 0));
    }

    ByteCursor reader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const unsigned char* head = reader.Take(kIndexHeaderSize);
    if (!head) {
        scan.damage.push_back(Format("index cut short: %llu bytes, the header needs %llu",
                                     bytes.size(), kIndexHeaderSize));
        return true;
    }
    unsigned char header[kIndexHeaderSize];
    std::memcpy(header, head, kIndexHeaderSize);
    scan.header.Decode(header);
    if (!scan.header.MagicMatches()) {
        scan.damage.push_back("the index does not begin with the package magic");
        return true;
    }
    if (scan.header.headerSize != kIndexHeaderSize)
        scan.damage.push_back(Format("header size field is %llu, not %llu", scan.header.headerSize,
                                     kIndexHeaderSize));
    for (uint32_t i = 0; i < scan.header.entryCount; ++i) {
        ScannedMember member;
        if (!ReadMember(reader, i, member, scan.damage)) return true;
        scan.members.push_back(std::move(member));
    }
    uint64_t area = reader.At() - kIndexHeaderSize;
    if (area != scan.header.entryAreaSize)
        scan.damage.push_back(Format("entry area size field is %llu, the entries take %llu bytes",
                                     scan.header.entryAreaSize, area));
    for (uint32_t i = 0; i < scan.header.freeCount; ++i) {
        const unsigned char* record = reader.Take(kFreeRecordSize);
        if (!record) {
            scan.damage.push_back(Format("index cut short: free record %llu of %llu is incomplete",
                                         i, scan.header.freeCount));
            return true;
        }
        FreeRecord span{};
        span.Decode(record);
        scan.freeSpans.push_back(span);
    }
    scan.trailing = reader.Left() != 0;
    if (scan.trailing)
        scan.damage.push_back(Format("%llu bytes follow the last free record", reader.Left()));
    scan.complete = true;
    return true;
}

std::map<std::string, uint64_t> BackedSizes(const PackageScan& scan) {
    std::map<std::string, uint64_t> sizes;
    uint64_t length = scan.dataLength < 0 ? 0 : static_cast<uint64_t>(scan.dataLength);
    for (const ScannedMember& member : scan.members)
        sizes[member.name] = BackedSize(member.blocks.data(), member.blocks.size(), length);
    return sizes;
}

IndexShape ShapeOf(const PackageScan& scan) {
    IndexShape shape;
    shape.complete = scan.complete && !scan.trailing;
    shape.freeRecords = scan.freeSpans.size();
    unsigned char expected[kIndexHeaderSize];
    scan.header.Encode(expected);
    shape.headerMatchesData = scan.dataHeader.size() == kDataHeaderSize &&
                              std::memcmp(scan.dataHeader.data(), expected, kDataHeaderSize) == 0;
    // The library keeps the later record of a name listed twice.
    std::map<std::string, const ScannedMember*> byName;
    for (const ScannedMember& member : scan.members) byName[member.name] = &member;
    bool sums = true;
    uint64_t area = 0;
    for (const ScannedMember& member : scan.members)
        area += 11 + member.name.size() + kBlockRecordSize * member.blocks.size();
    for (const auto& named : byName) {
        uint64_t packed = 0, unpacked = 0;
        for (const BlockRecord& block : named.second->blocks) {
            packed += block.storedSize;
            unpacked += block.unpackedSize;
            // The library refuses an index with a block its buffers cannot hold.
            if (block.storedSize > kPackedCapacity || block.unpackedSize > kBlockSize) sums = false;
            shape.blocks.push_back(ExtentOf(block));
        }
        if (packed != named.second->packedSize || unpacked != named.second->unpackedSize)
            sums = false;
    }
    shape.recordsAgree = sums && scan.header.headerSize == kIndexHeaderSize &&
                         area == scan.header.entryAreaSize &&
                         byName.size() == scan.header.entryCount;
    return shape;
}
