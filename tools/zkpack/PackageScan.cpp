/*
 * Turns a package's index file and the start of its data file into one PackageScan. ScanPackage
 * loads the index into memory and hands it to the parser, which calls back a collector for members
 * and free spans; the faults it reports are then sorted into general damage texts or attached to
 * the member they concern. BackedSizes and ShapeOf only read a scan, so they need one that
 * ScanPackage has filled. Damage inside an index does not make ScanPackage return false; only an
 * index file that cannot be read does.
 */
#include "PackageScan.h"

#include <algorithm>
#include <cstring>

#include "DiskFiles.h"
#include "common/platform.h"
#include "package/PackageSpace.h"

namespace {

// The format may use only %llu, at most twice, since both arguments are unsigned long long; an
// unused b is ignored. Text beyond 199 characters is cut, which does not touch entry names because
// Describe joins those as strings.
std::string Format(const char* format, unsigned long long a, unsigned long long b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The text of a fault that is not one of a member's own records.
std::string Describe(const IndexFault& fault) {
    const std::string entry = "entry " + std::to_string(fault.entry) + " (" + fault.name + ")";
    switch (fault.kind) {
    case IndexFaultKind::kHeaderCut:
        return Format("index cut short: %llu bytes, the header needs %llu", fault.value, fault.expected);
    case IndexFaultKind::kBadMagic:
        return "the index does not begin with the package magic";
    case IndexFaultKind::kHeaderSize:
        return Format("header size field is %llu, not %llu", fault.value, fault.expected);
    case IndexFaultKind::kEntryCut:
        return Format("index cut short: entry %llu at byte %llu is incomplete", fault.entry, fault.at);
    case IndexFaultKind::kEmptyName:
        return Format("entry %llu at byte %llu has an empty name", fault.entry, fault.at);
    case IndexFaultKind::kNegativeBlocks:
        return entry + " has a negative block count";
    case IndexFaultKind::kBlocksCut:
        return "index cut short: the block records of " + entry + " are incomplete";
    case IndexFaultKind::kEntryArea:
        return Format("entry area size field is %llu, the entries take %llu bytes", fault.value, fault.expected);
    case IndexFaultKind::kFreeCut:
        return Format("index cut short: free record %llu of %llu is incomplete", fault.entry, fault.expected);
    case IndexFaultKind::kTrailing:
        return Format("%llu bytes follow the last free record", fault.value);
    default:
        return "";  // a member's own (see IsMemberFault)
    }
}

// Describe gives an empty text for these five kinds, so the two functions must change together: a
// new kind added to neither would put an empty line into the damage list.
bool IsMemberFault(IndexFaultKind kind) {
    return kind == IndexFaultKind::kBlockCount || kind == IndexFaultKind::kStoredSize ||
           kind == IndexFaultKind::kBlockHolds || kind == IndexFaultKind::kUnpackedSum ||
           kind == IndexFaultKind::kPackedSum;
}

// Appends records in the order of the parser's calls, so a member's position is its entry number,
// which ScanPackage relies on when it attaches faults. It keeps only a reference, so the scan must
// outlive it.
class ScanCollector final : public IndexVisitor {
public:
    explicit ScanCollector(PackageScan& scan) : m_scan(scan) {}
    bool Entry(const IndexEntry& entry) override {
        ScannedMember member;
        member.name.assign(entry.name, entry.nameLength);
        member.blockCount = entry.blockCount;
        member.unpackedSize = entry.unpackedSize;
        member.packedSize = entry.packedSize;
        // Copied because the index bytes are a local of ScanPackage and are gone when it returns.
        // The range needs a blockCount of zero or more.
        member.blocks.assign(entry.blocks, entry.blocks + entry.blockCount);
        m_scan.members.push_back(std::move(member));
        return true;
    }
    bool Free(const FreeRecord& span) override {
        m_scan.freeSpans.push_back(span);
        return true;
    }

private:
    PackageScan& m_scan;
};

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
        // Made full size first so that ReadAt has room to write, then cut to the count it returns.
        // A data file of 10 bytes leaves 10 here, and ShapeOf then finds no match.
        scan.dataHeader.assign(kDataHeaderSize, '\0');
        scan.dataHeader.resize(data->ReadAt(&scan.dataHeader[0], kDataHeaderSize, 0));
    }

    ScanCollector collector(scan);
    IndexParse parse = ParsePackageIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                         IndexFaults::kEvery, collector);
    scan.header = parse.header;
    scan.headerRead = parse.headerRead;
    scan.complete = parse.complete;
    scan.trailing = parse.trailing;
    scan.accepted = parse.accepted;
    scan.recordsAgree = parse.recordsAgree;
    // With three members collected, a member fault of entry 2 goes to members[2]; the bounds check
    // keeps one of entry 3 from indexing past the end.
    for (IndexFault& fault : parse.faults) {
        if (!IsMemberFault(fault.kind)) scan.damage.push_back(Describe(fault));
        else if (fault.entry < scan.members.size()) scan.members[fault.entry].faults.push_back(std::move(fault));
    }
    return true;
}

std::map<std::string, uint64_t> BackedSizes(const PackageScan& scan) {
    std::map<std::string, uint64_t> sizes;
    // A negative length counts as an empty file. Cast directly, -1 would become the largest 64-bit
    // value and every block would seem to lie inside the file.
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
    // The size test comes first so that memcmp does not read past a short or empty dataHeader.
    shape.headerMatchesData = scan.dataHeader.size() == kDataHeaderSize &&
                              std::memcmp(scan.dataHeader.data(), expected, kDataHeaderSize) == 0;
    // The library keeps the later record of a name listed twice.
    std::map<std::string, const ScannedMember*> byName;
    // The pointers refer into scan.members, which stays unchanged while the map lives.
    for (const ScannedMember& member : scan.members) byName[member.name] = &member;
    for (const auto& named : byName)
        for (const BlockRecord& block : named.second->blocks) shape.blocks.push_back(ExtentOf(block));
    // An index the library refuses describes nothing.
    shape.recordsAgree = scan.accepted && scan.recordsAgree && byName.size() == scan.header.entryCount;
    return shape;
}
