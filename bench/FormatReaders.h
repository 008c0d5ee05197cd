// The block and file streams of packages and data packs, decoded with the library's own
// record code, so that the raw zlib peer can inflate the very streams the library reads.
#ifndef ZKBENCH_FORMATREADERS_H
#define ZKBENCH_FORMATREADERS_H

#include <cstdint>
#include <string>
#include <vector>

struct StoredStream {
    std::string name;
    uint32_t offset = 0;    // absolute position in its file
    uint32_t packed = 0;    // bytes of the zlib stream
    uint32_t unpacked = 0;  // bytes it inflates to
};

// Every block stream of a package, members in index order, each member's in its order.
std::vector<StoredStream> ReadPackageStreams(const std::string& indexPath);

// The block streams of one member of a package, in member order (empty if not found).
std::vector<StoredStream> ReadPackageBlocks(const std::string& indexPath, const std::string& member);

// Every file stream of a data pack, in table order.
std::vector<StoredStream> ReadDataPackStreams(const std::string& packPath);

#endif
