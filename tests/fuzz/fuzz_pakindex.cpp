// Fuzz target: the category index, loaded, every pak and file name asked for, and the pak
// manager set up from it.
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "support/TempDir.h"

// The input's bytes become the index file unchanged, and an input that Load refuses ends the run
// with no contradiction reported. Once loaded, the index's answers are held against each other:
// the pak count against the infos stored, and each pak's file count against the largest count and
// the names stored. The manager's table is then compared with that same pak count.
FuzzOutcome FuzzPakIndex(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    WriteFileBytes(dir + "/PXCategroy/pak_index.dat",
                   std::string(reinterpret_cast<const char*>(data), size));
    CPakIndexDataForInternal index;
    index.SetRootDir(dir.c_str());
    if (!index.Load("PXCategroy\\pak_index.dat")) return out;

    const uint32_t paks = index.GetPakCount();
    // One slot more than the count, so that data() points at real storage even when the index has
    // zero paks; the capacity passed on stays paks.
    std::vector<PakIndexInfo*> infos(paks + 1);
    uint32_t largest = 0;
    const uint32_t stored = index.GetPakInfos(infos.data(), paks, largest);
    if (stored != paks) out.Contradiction("GetPakInfos stored a different number of paks");
    for (uint32_t i = 0; i < stored && out.consistent; ++i) {
        if (!index.GetPakName(infos[i])) out.Contradiction("a pak without a name");
        const uint32_t files = index.GetPakFileCount(infos[i]);
        if (files > largest) out.Contradiction("a pak above the largest file count");
        std::vector<const char*> names(files + 1);
        if (index.GetPakFileNames(infos[i], names.data(), files) != files)
            out.Contradiction("GetPakFileNames stored a different number of names");
        for (uint32_t f = 0; f < files; ++f)
            if (!names[f]) out.Contradiction("a null file name");
        out.itemsRead += files;
    }

    CPakManager manager;
    if (!manager.Setup(&index)) out.Contradiction("Setup refused a loaded index");
    if (manager.GetPakCount() != static_cast<int>(stored))
        out.Contradiction("the pak table differs from the index");
    for (int i = 0; i < manager.GetPakCount(); ++i)
        if (manager.GetRecord(i)->ready || manager.GetPack(i) != manager.GetRecord(i)->pack)
            out.Contradiction("a pak record is not fresh");
    // The manager is still alive here, so its destructor runs after the index has been emptied.
    index.Clear();
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzPakIndex)
#endif
