// One pak of the category index: what the index says about it and the names of its files.
#ifndef ZK_PAK_PAKINDEXINFO_H
#define ZK_PAK_PAKINDEXINFO_H

#include <cstdint>
#include <map>

#include "common/CRefString.h"

struct PakIndexInfo {
    uint32_t categoryId = 0;  // kept, not interpreted
    uint32_t valueA = 0;      // kept, not interpreted
    uint32_t valueB = 0;      // kept, not interpreted
    CRefString name;          // the pak file's name, such as a01.pak
    // File-name hash (as stored in the index) to the file's name; a later name under the
    // same hash replaces an earlier one.
    std::map<uint32_t, CRefString> files;
};

#endif
