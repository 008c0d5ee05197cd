#include "DataPackScan.h"

#include <cstdint>

#include "DiskFiles.h"
#include "common/platform.h"

bool ScanDataPack(const std::string& path, DataPackScan& scan) {
    scan.length = FileLength(path);
    FILE* file = zkplat::FileOpen(path.c_str(), "rb");
    if (!file) return false;
    if (!ReadDPackHead(file, &scan.head)) {
        scan.damage.push_back("pack cut short: " + std::to_string(scan.length) +
                              " bytes, the head needs 32");
        zkplat::FileClose(file);
        return true;
    }
    uint64_t taken = 0;
    const bool whole = ReadDPackTable(
        file, kDPackHeadSize, UINT64_MAX, scan.head.fileCount,
        [&scan](const char* name, uint32_t length, const DFileInfo& info) {
            scan.files.push_back(ScannedPackFile{std::string(name, length), info});
            return true;
        },
        &taken);
    zkplat::FileClose(file);
    if (!whole) {
        scan.damage.push_back("table cut short: record " + std::to_string(scan.files.size()) + " of " +
                              std::to_string(scan.head.fileCount) + " is incomplete");
        return true;
    }
    scan.dataStart = kDPackHeadSize + taken;
    scan.complete = true;
    uint64_t expected = scan.dataStart + scan.head.dataSize;
    if (static_cast<uint64_t>(scan.length) != expected)
        scan.damage.push_back("the file is " + std::to_string(scan.length) +
                              " bytes, its head and table say " + std::to_string(expected));
    return true;
}
