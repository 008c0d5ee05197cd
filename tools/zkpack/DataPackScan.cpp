#include "DataPackScan.h"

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
    for (uint32_t i = 0; i < scan.head.fileCount; ++i) {
        ScannedPackFile record;
        char name[kMaxDPackNameLength + 1];
        uint32_t length = 0;
        if (!ReadDPackName(file, name, &length) || !ReadDFileInfo(file, &record.info)) {
            scan.damage.push_back("table cut short: record " + std::to_string(i) + " of " +
                                  std::to_string(scan.head.fileCount) + " is incomplete");
            zkplat::FileClose(file);
            return true;
        }
        record.name.assign(name, length);
        scan.files.push_back(record);
    }
    scan.dataStart = static_cast<uint64_t>(zkplat::FileTell(file));
    zkplat::FileClose(file);
    scan.complete = true;
    uint64_t expected = scan.dataStart + scan.head.dataSize;
    if (static_cast<uint64_t>(scan.length) != expected)
        scan.damage.push_back("the file is " + std::to_string(scan.length) +
                              " bytes, its head and table say " + std::to_string(expected));
    return true;
}
