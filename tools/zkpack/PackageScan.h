// The raw records of a package as they are on disk, decoded with the package's own record
// code, with all damage that keeps the index from reading as the format says.
#ifndef ZKPACK_PACKAGESCAN_H
#define ZKPACK_PACKAGESCAN_H

#include <map>
#include <string>
#include <vector>

#include "package/PackageFormat.h"
#include "package/PackageSpace.h"

struct ScannedMember {
    std::string name;
    int16_t blockCount = 0;
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    std::vector<BlockRecord> blocks;
};

struct PackageScan {
    PackageHeader header{};
    std::vector<ScannedMember> members;  // in index order
    std::vector<FreeRecord> freeSpans;
    int64_t indexLength = -1;
    int64_t dataLength = -1;
    std::string dataHeader;           // the data file's first bytes (up to 32)
    std::vector<std::string> damage;  // the index's own damage, in file order
    bool complete = false;            // every record the header announces was read
    bool trailing = false;            // bytes follow the last free record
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
