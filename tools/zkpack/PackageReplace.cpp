#include "PackageReplace.h"

#include <cerrno>
#include <string>

#include "DiskFiles.h"
#include "OutputFile.h"
#include "PackageScan.h"
#include "common/platform.h"

namespace {

// The old index must not pass for an index of the new data file once that is in place:
// then the waiting index would be left aside beside data it does not describe. An index
// with no free records whose blocks lie back to back passes for one of any data file of
// the same length, so such an index gets one empty free record (which the library drops as
// it loads the index) before the data file is replaced. False when that cannot be made
// durable.
bool MarkSuperseded(const std::string& index, const std::string& data) {
    PackageScan scan;
    if (!ScanPackage(index, data, scan) || !scan.complete || scan.trailing ||
        !scan.freeSpans.empty())
        return true;  // absent, or never taken for an index of the whole data file
    std::string bytes;
    if (!ReadWholeFile(index, bytes) || bytes.size() < kIndexHeaderSize) return false;
    PackageHeader header = scan.header;
    header.freeCount = 1;
    unsigned char head[kIndexHeaderSize];
    header.Encode(head);
    bytes.replace(0, kIndexHeaderSize, reinterpret_cast<const char*>(head), kIndexHeaderSize);
    unsigned char empty[kFreeRecordSize];
    FreeRecord{0, static_cast<uint32_t>(kDataHeaderSize), false}.Encode(empty);
    bytes.append(reinterpret_cast<const char*>(empty), kFreeRecordSize);
    const std::string temporary = index + ".tmp";
    if (WriteWholeFile(temporary, bytes, true) && zkplat::ReplaceFile(temporary.c_str(), index.c_str())) return true;
    zkplat::RemoveFile(temporary.c_str());
    return false;
}

// The built package's files take the target's place through "<data>.NEW" and
// "<index>.NEW", the files a compaction's final step leaves, each step on the disk before
// the next. While "<data>.NEW" is there an open removes the waiting index and the old
// package stands; once it has replaced the data file an open puts the waiting index in
// place (its blocks tile the new data file, in the order the members were added).
bool PutInPlace(const PackageRef& built, const PackageRef& ref) {
    const std::string dataCopy = ref.DataPath() + ".NEW";
    const std::string waiting = ref.IndexPath() + ".NEW";
    if (!zkplat::ReplaceFile(built.DataPath().c_str(), dataCopy.c_str()) ||
        !zkplat::ReplaceFile(built.IndexPath().c_str(), waiting.c_str()) ||
        !MarkSuperseded(ref.IndexPath(), dataCopy) ||
        !zkplat::RenameOver(dataCopy.c_str(), ref.DataPath().c_str())) {
        const int error = errno;
        // The waiting index goes first, and for good: beside the old data file alone it
        // could be taken for the right one.
        zkplat::RemoveFile(waiting.c_str());
        zkplat::SyncParentDirectory(waiting.c_str());
        zkplat::RemoveFile(dataCopy.c_str());
        errno = error;
        return false;
    }
    // The data file is the new one. Until that is on the disk the index must wait beside
    // it; if it cannot be made sure, the next open finishes what is left.
    return zkplat::SyncParentDirectory(ref.DataPath().c_str()) &&
           zkplat::ReplaceFile(waiting.c_str(), ref.IndexPath().c_str());
}

}  // namespace

CreateFailure CreatePackageReplacing(const PackageRef& ref, const PackageFill& fill, int* result,
                                     int* error) {
    *result = ZKPRESULT_OK;
    *error = 0;
    PackageRef building = ref;
    building.name += "~new";
    errno = 0;
    if (!MakeParentDirectories(building.DataPath())) {
        *error = errno;
        *result = ZKPRESULT_WRITEFAILED;
        return CreateFailure::kBegin;
    }
    IZkPackage* package = ZkPackageCreate();
    if (!package) {
        *result = ZKPRESULT_NOMEMORY;
        return CreateFailure::kBegin;
    }
    errno = 0;
    *result = package->CreatePackage(building.name.c_str());
    if (*result != ZKPRESULT_OK) {
        *error = errno;
        package->Release();
        return CreateFailure::kBegin;
    }
    bool filled = fill(*package, building.DataPath());
    // SaveIndex syncs the blocks, the index and their names.
    errno = 0;
    if (filled) *result = package->SaveIndex();
    *error = errno;
    package->Release();
    if (filled && *result == ZKPRESULT_OK) {
        errno = 0;
        if (PutInPlace(building, ref)) {
            *error = 0;
            return CreateFailure::kNone;
        }
        *error = errno;
    }
    zkplat::RemoveFile(building.DataPath().c_str());
    zkplat::RemoveFile(building.IndexPath().c_str());
    if (!filled) return CreateFailure::kFill;
    if (*result == ZKPRESULT_OK) *result = ZKPRESULT_WRITEFAILED;
    return CreateFailure::kWrite;
}
