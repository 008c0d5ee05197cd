// The raw records of a data pack, decoded with the data pack's own record code, with all
// damage that keeps the file from reading as the format says.
#ifndef ZKPACK_DATAPACKSCAN_H
#define ZKPACK_DATAPACKSCAN_H

#include <string>
#include <vector>

#include "datapack/DataPackFormat.h"

struct ScannedPackFile {
    std::string name;
    DFileInfo info;
};

struct DataPackScan {
    DPackHead head{};
    std::vector<ScannedPackFile> files;  // in table order
    uint64_t dataStart = 0;
    int64_t length = -1;
    std::vector<std::string> damage;
    bool complete = false;  // the head and the whole table were read
};

// False when the pack file cannot be opened; true otherwise, with its damage listed.
bool ScanDataPack(const std::string& path, DataPackScan& scan);

#endif
