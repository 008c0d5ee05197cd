// Fuzz target: a package (index and data file together), opened, then every member read
// whole and block by block.
#include <cstring>
#include <vector>

#include "common/BaseDirs.h"
#include "common/CUncompBlockInfo.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/PackageInput.h"
#include "package/CZkPackage.h"
#include "package/PackageFormat.h"

namespace {

// Forged sizes may claim gigabytes; members larger than this are only read block-wise.
constexpr unsigned long kMaxWholeLoad = 8u << 20;

// Reads one member whole, block by block and by position, then compares the results. A
// contradiction ends the work on this member only; the caller goes on to the next name.
void ReadMember(CZkPackage& package, const std::string& name, FuzzOutcome& out) {
    unsigned long size = 0;
    // Names come from the raw index walk, so one the reader does not know is no fault.
    if (!package.CheckFile(name.c_str(), &size)) return;
    const PackageEntry* entry = package.FindEntry(name.c_str());
    if (!entry) return out.Contradiction(name + ": CheckFile finds it, FindEntry does not");

    std::vector<unsigned char> whole;
    bool loaded = false;
    if (size <= kMaxWholeLoad) {
        whole.resize(size + 1);
        // Goes in as the buffer's capacity and comes back as the number of bytes loaded.
        unsigned long got = size;
        loaded = package.LoadFile(name.c_str(), whole.data(), &got) == ZKPRESULT_OK;
        if (loaded && got > size) return out.Contradiction(name + ": LoadFile beyond capacity");
        if (loaded) whole.resize(got);
        // Wraps for an empty member, which the size test below keeps from being used. Other
        // members must give OUTOFRANGE even if the full load failed.
        unsigned long less = size - 1;
        if (size > 0 && package.LoadFile(name.c_str(), whole.data(), &less) != ZKPRESULT_OUTOFRANGE)
            return out.Contradiction(name + ": a buffer one byte short was not refused");
    }

    std::string joined;
    bool allBlocks = true;
    CUncompBlockInfo info;
    for (int k = 0; k < entry->blockCount; ++k) {
        if (package.ReadBlock(name.c_str(), k, info) != ZKPRESULT_OK) {
            // An unreadable block is allowed, but joined then has a gap, so the final comparison
            // is dropped.
            allBlocks = false;
            continue;
        }
        if (info.size > kBlockSize || (info.size && !info.data))
            return out.Contradiction(name + ": ReadBlock gave an impossible block");
        joined.append(reinterpret_cast<const char*>(info.data), info.size);
    }
    // With 3 blocks the valid indexes are 0 to 2, and 3 must give BADBLOCK.
    if (package.ReadBlock(name.c_str(), entry->blockCount, info) != ZKPRESULT_BADBLOCK)
        return out.Contradiction(name + ": ReadBlock past the last block was not refused");
    // Start, middle and end: 0, 2500 and 5000 for a size of 5000. LocateBlock may fail, but a
    // success must name an existing block.
    for (unsigned long position : {0ul, size / 2, size}) {
        CUncompBlockInfo located;
        if (package.LocateBlock(name.c_str(), position, located) == ZKPRESULT_OK &&
            (located.blockIndex < 0 || located.blockIndex >= entry->blockCount))
            return out.Contradiction(name + ": LocateBlock outside the member's blocks");
    }
    // Sizes are compared first, so memcmp never runs past the shorter buffer.
    if (loaded && allBlocks &&
        (joined.size() != whole.size() || memcmp(joined.data(), whole.data(), whole.size()) != 0))
        return out.Contradiction(name + ": blocks differ from the whole member");
    if (loaded) ++out.itemsRead;
}

}  // namespace

FuzzOutcome FuzzPackage(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    const std::string index = WritePackageInput(dir, "p", data, size);
    SetBaseDirs(dir.c_str(), dir.c_str());
    {
        // The inner scope destroys the package while the base directories are still set.
        CZkPackage package;
        if (package.OpenPackage("p", 0) == ZKPRESULT_OK) {
            std::vector<std::string> names = NamesInIndex(index);
            for (const std::string& name : names) ReadMember(package, name, out);
            // Fewer members than records is fine, since the reader may reject some; more would
            // mean members without a record.
            if (package.GetFileCount() > static_cast<int>(names.size()))
                out.Contradiction("more members than index records");
        }
    }
    SetBaseDirs("", "");
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzPackage)
#endif
