// The raw records of a package as they are on disk, read by the library's own index parser
// with every fault it finds, and the data file's header.
#ifndef ZKPACK_PACKAGESCAN_H
#define ZKPACK_PACKAGESCAN_H

#include <map>
#include <string>
#include <vector>

#include "package/PackageFormat.h"
#include "package/PackageIndexParser.h"
#include "package/PackageSpace.h"

struct ScannedMember {
    std::string name;
    int16_t blockCount = 0;
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    std::vector<BlockRecord> blocks;
    // The faults of its own records (block count, block sizes, sums), in the order found.
    std::vector<IndexFault> faults;
};

struct PackageScan {
    PackageHeader header{};
    std::vector<ScannedMember> members;  // in index order
    std::vector<FreeRecord> freeSpans;
    int64_t indexLength = -1;
    int64_t dataLength = -1;
    std::string dataHeader;           // the data file's first bytes (up to 32)
    std::vector<std::string> damage;  // the index's damage beside its members' own, in file order
    bool headerRead = false;          // the 48 bytes of the header were there
    bool complete = false;            // every record the header announces was read
    bool trailing = false;            // bytes follow the last free record
    bool accepted = false;            // the library's open reads this index
    bool recordsAgree = false;        // as IndexParse says (names listed twice aside)
};

// Reads the index and the data file's header. False (the reason in damage) when the
// index file cannot be read at all; true otherwise, with its damage listed.
bool ScanPackage(const std::string& indexPath, const std::string& dataPath, PackageScan& scan);

// The scanned index as the library's open judges an index against the data file (see
// DescribesWholeDataFile): members in name order, a name listed twice counted once.
IndexShape ShapeOf(const PackageScan& scan);

// The largest size each member's stored bytes can back (see BackedSize), by name; a name
// listed twice keeps its later record, as the library does.
std::map<std::string, uint64_t> BackedSizes(const PackageScan& scan);

#endif
