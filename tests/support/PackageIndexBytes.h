// Package indexes written record by record with the package's own record code, for indexes
// that no writer of the library makes: damaged records, damaged names, any order.
#ifndef ZK_TESTS_SUPPORT_PACKAGEINDEXBYTES_H
#define ZK_TESTS_SUPPORT_PACKAGEINDEXBYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageFormat.h"

struct IndexMember {
    std::string name;  // stored as given (it may hold any byte)
    std::vector<BlockRecord> blocks;
    uint32_t unpackedSize;
};

// An index of the given members, in the order given, and free records.
std::string IndexOf(const std::vector<IndexMember>& members, const std::vector<FreeRecord>& spans);

// The data file that an index of members without blocks needs: the index header's first bytes.
std::string DataHeaderOf(const std::string& index);

#endif
