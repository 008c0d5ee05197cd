// Fuzz target: a package opened through the file API and every member read the way a game
// reads it: through a handle in pieces, after a seek, and whole by ZkFDump.
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "fuzz/FuzzLibrary.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/PackageInput.h"

namespace {

// Larger files are only opened and read in their first piece.
constexpr unsigned long kMaxWholeRead = 8u << 20;

// Names that leave the work directory would reach loose files elsewhere on the machine.
bool StaysInside(const std::string& name) {
    return !name.empty() && name[0] != '/' && name[0] != '\\' && name.find("..") == std::string::npos;
}

// The file read through a handle piece by piece; false when a read within it fails.
bool ReadThroughHandle(const std::string& name, std::string& bytes, FuzzOutcome& out) {
    void* handle = nullptr;
    if (ZkFOpen(name.c_str(), handle) != ZKPRESULT_OK) return false;
    const unsigned long length = ZkFGetLen(handle);
    bool ok = true;
    char piece[4096];
    while (ok && bytes.size() < length) {
        unsigned long want = length - bytes.size();
        if (want > sizeof piece) want = sizeof piece;
        int got = ZKFRead(piece, 1, want, handle);
        ok = got == static_cast<int>(want);
        if (ok) bytes.append(piece, want);
        if (bytes.size() >= kMaxWholeRead) break;
    }
    if (ok && length > 0) {
        unsigned long middle = length / 2;
        ok = ZkFSeek(handle, static_cast<int>(middle), ZKSEEKMODE_SET) && ZkFTell(handle) == middle &&
             ZKFRead(piece, 1, 1, handle) == 1;
        if (ok && middle < bytes.size() && piece[0] != bytes[middle])
            out.Contradiction(name + ": the byte after a seek differs");
    }
    if (ZkFClose(handle) != ZKPRESULT_OK) out.Contradiction(name + ": close failed");
    return ok && bytes.size() == length;
}

}  // namespace

FuzzOutcome FuzzPackageSet(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    const std::string index = WritePackageInput(dir, "p", data, size);
    FuzzLibraryRun library(dir);
    if (ZkPackagesOpen("p") != ZKPRESULT_OK) out.Contradiction("ZkPackagesOpen refused the package");
    for (const std::string& name : NamesInIndex(index)) {
        if (!StaysInside(name)) continue;
        std::string read;
        const bool handleRead = ReadThroughHandle(name, read, out);
        void* dumped = nullptr;
        unsigned long dumpedSize = 0;
        if (ZkFDump(name.c_str(), dumped, dumpedSize) == ZKPRESULT_OK) {
            if (handleRead && std::string(static_cast<char*>(dumped), dumpedSize) != read)
                out.Contradiction(name + ": ZkFDump and the handle read differ");
            ZkFUndump(dumped);
            ++out.itemsRead;
        }
    }
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzPackageSet)
#endif
