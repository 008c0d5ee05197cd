#include "DataPackScan.h"

#include "DiskFiles.h"
#include "package/CFileHelper.h"
#include "common/platform.h"

bool ScanDataPack(const std::string& path, DataPackScan& scan) {
    scan.length = FileLength(path);
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    if (!file) return false;
    CFileHelper reader(file.get(), false);
    if (!ReadDPackHead(reader, &scan.head)) {
        scan.damage.push_back("pack cut short: " + std::to_string(scan.length) +
                              " bytes, the head needs 32");
        return true;
    }
    for (uint32_t i = 0; i < scan.head.fileCount; ++i) {
        ScannedPackFile record;
        char name[kMaxDPackNameLength + 1];
        uint32_t length = 0;
        if (!ReadDPackName(reader, name, &length) || !ReadDFileInfo(reader, &record.info)) {
            scan.damage.push_back("table cut short: record " + std::to_string(i) + " of " +
                                  std::to_string(scan.head.fileCount) + " is incomplete");
            return true;
        }
        record.name.assign(name, length);
        scan.files.push_back(record);
    }
    scan.dataStart = reader.Position();
    scan.complete = true;
    uint64_t expected = scan.dataStart + scan.head.dataSize;
    if (static_cast<uint64_t>(scan.length) != expected)
        scan.damage.push_back("the file is " + std::to_string(scan.length) +
                              " bytes, its head and table say " + std::to_string(expected));
    return true;
}
