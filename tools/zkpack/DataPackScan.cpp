/*
 * Reads a data pack's head, then its table, then compares the file's length with what both
 * declare, and turns each mismatch into a damage line. A head or table that is cut short ends the
 * scan at once with complete still false, yet the result is true, since false is kept for a file
 * that does not open.
 */
#include "DataPackScan.h"

#include "DiskFiles.h"
#include "common/platform.h"

bool ScanDataPack(const std::string& path, DataPackScan& scan) {
    scan.length = FileLength(path);
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    if (!file) return false;
    if (!ReadDPackHead(*file, 0, &scan.head)) {
        scan.damage.push_back("pack cut short: " + std::to_string(scan.length) +
                              " bytes, the head needs 32");
        return true;
    }
    // The records are read as far as the file goes; whether they end where the data area
    // begins is checked below.
    const int64_t length = file->Length();
    // A file shorter than the head would make the unsigned subtraction wrap to a huge limit, so it
    // gets a limit of 0.
    const uint64_t limit = length < kDPackHeadSize ? 0 : static_cast<uint64_t>(length) - kDPackHeadSize;
    uint64_t taken = 0;
    const bool whole = ReadDPackTable(
        *file, kDPackHeadSize, limit, scan.head.fileCount,
        [&scan](const char* name, uint32_t nameLength, const DFileInfo& info) {
            scan.files.push_back(ScannedPackFile{std::string(name, nameLength), info});
            return true;
        },
        &taken);
    if (!whole) {
        // The records kept so far number the one that failed, counted from 0: three kept of five
        // gives "record 3 of 5".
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
