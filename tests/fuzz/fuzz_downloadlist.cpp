// Fuzz target: SetupPakManager on a game directory whose index and paks are valid and whose
// download list is the input; every pak is then loaded if ready and every file dumped.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "ZkPackage.h"
#include "fuzz/FuzzLibrary.h"
#include "fuzz/FuzzTargets.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {
// The game directory's index and paks, written once per directory.
void EnsureGame(const std::string& dir) {
    if (std::filesystem::exists(dir + "/PXCategroy/pak_index.dat")) return;
    std::vector<PakLayout> paks;
    for (const FuzzPak& pak : DownloadListGamePaks()) {
        PakLayout def{pak.name, {}};
        for (const auto& [name, bytes] : pak.files) def.files.push_back({name, bytes});
        paks.push_back(def);
    }
    WritePakGame(dir, paks);
}

// The pak table follows the hashes of the pak names.
int TableIndexOf(const std::string& pakName) {
    std::vector<unsigned> hashes;
    for (const FuzzPak& pak : DownloadListGamePaks()) hashes.push_back(FileNameHash(pak.name.c_str()));
    std::sort(hashes.begin(), hashes.end());
    return static_cast<int>(std::find(hashes.begin(), hashes.end(), FileNameHash(pakName.c_str())) -
                            hashes.begin());
}
}  // namespace

FuzzOutcome FuzzDownloadList(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    EnsureGame(dir);
    WriteFileBytes(dir + "/pak/localdownloadlist.dat",
                   std::string(reinterpret_cast<const char*>(data), size));
    // Loose files are looked for in the work directory, which holds none of the pak files.
    FuzzLibraryRun library(dir);
    if (!SetupPakManager(dir.c_str())) out.Contradiction("the valid game directory does not set up");
    const int paks = GetPakCount();
    if (paks != static_cast<int>(DownloadListGamePaks().size()))
        out.Contradiction("the pak table differs from the index");
    for (int i = 0; i < paks; ++i) LoadPakImmediate(i);

    for (const FuzzPak& pak : DownloadListGamePaks()) {
        const int i = TableIndexOf(pak.name);
        // Only a line naming the pak exactly makes it readable; another name with the
        // same hash makes it ready under a file that is not there.
        const bool readable = i < paks && GetPakIsReady(i) && pak.name == GetPakName(i);
        for (const auto& [name, bytes] : pak.files) {
            void* buffer = nullptr;
            unsigned long length = 0;
            ZKPRESULT r = ZkFDump(name.c_str(), buffer, length);
            if (r == ZKPRESULT_OK) {
                if (std::string(static_cast<char*>(buffer), length) != bytes)
                    out.Contradiction(name + ": bytes differ");
                if (!readable) out.Contradiction(name + ": read from a pak that is not ready");
                ++out.itemsRead;
                ZkFUndump(buffer);
            } else if (readable) {
                out.Contradiction(name + ": not read from its ready pak");
            }
        }
    }
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzDownloadList)
#endif
