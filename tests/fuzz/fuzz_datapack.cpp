// Fuzz target: a data pack file, loaded, then every file it lists read.
#include <vector>

#include "datapack/CDataPack.h"
#include "fuzz/FuzzTargets.h"
#include "support/TempDir.h"

namespace {
// Forged sizes may claim gigabytes; larger files are only asked for their size.
constexpr unsigned long kMaxLoad = 8u << 20;
}

// Any file may be refused; once LoadPack accepts one, the pack's count, names, sizes and loads
// have to agree with each other.
FuzzOutcome FuzzDataPack(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    WriteFileBytes(dir + "/p.pak", std::string(reinterpret_cast<const char*>(data), size));
    CDataPack pack;
    pack.SetName("p.pak");
    if (!pack.LoadPack(dir.c_str())) return out;
    const uint32_t count = pack.GetFileCount();
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = pack.GetFileName(static_cast<int>(i));
        if (!name) {
            out.Contradiction("GetFileName null below GetFileCount");
            break;
        }
        unsigned long fileSize = 0;
        if (!pack.GetFileSize(name, &fileSize)) {
            out.Contradiction(std::string(name) + ": listed but GetFileSize fails");
            break;
        }
        // This skips both loads below, so a forged size never reaches the allocation.
        if (fileSize > kMaxLoad) continue;
        std::vector<unsigned char> buffer(fileSize + 1);
        // A listed file that fails to load is not a contradiction, it just goes uncounted.
        if (pack.LoadFile(name, buffer.data(), fileSize)) ++out.itemsRead;
        // A file of 10 bytes must be refused at capacity 9. An empty file has no smaller capacity,
        // and 0 - 1 would wrap.
        if (fileSize > 0 && pack.LoadFile(name, buffer.data(), fileSize - 1)) {
            out.Contradiction(std::string(name) + ": loaded into a buffer one byte short");
            break;
        }
    }
    // Also runs after a break above, but Contradiction keeps the first fault.
    if (pack.GetFileName(static_cast<int>(count)) != nullptr)
        out.Contradiction("GetFileName not null at GetFileCount");
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzDataPack)
#endif
