// Fuzz target: the download list of a game directory whose index and paks are valid; the
// paks it makes ready are loaded and their files read back.
#include <cstdlib>
#include <filesystem>

#include "fuzz/FuzzTargets.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "pak/PakDownloadList.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {
// The game directory's index and paks, written once per directory.
void EnsureGame(const std::string& dir) {
    if (std::filesystem::exists(dir + "/PXCategroy/pak_index.dat")) return;
    std::vector<PakSpec> paks;
    for (const FuzzPak& pak : DownloadListGamePaks()) {
        PakSpec spec{pak.name, {}};
        for (const auto& [name, bytes] : pak.files) spec.files.push_back({name, bytes});
        paks.push_back(spec);
    }
    WritePakGame(dir, paks);
}
}  // namespace

FuzzOutcome FuzzDownloadList(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    EnsureGame(dir);
    WriteFileBytes(dir + "/pak/localdownloadlist.dat",
                   std::string(reinterpret_cast<const char*>(data), size));

    CPakIndexDataForInternal index;
    index.SetRootDir(dir.c_str());
    CPakManager manager;
    if (!index.Load("PXCategroy\\pak_index.dat") || !manager.Setup(&index)) {
        out.Contradiction("the valid game directory does not set up");
        return out;
    }
    index.Clear();
    if (!ReadDownloadList((dir + "\\pak\\localdownloadlist.dat").c_str(), PakDirOf(dir).c_str(),
                          &manager))
        out.Contradiction("the download list does not open");
    for (int i = 0; i < manager.GetPakCount(); ++i) manager.LoadPak(manager.GetRecord(i));

    for (const FuzzPak& pak : DownloadListGamePaks()) {
        for (const auto& [name, bytes] : pak.files) {
            PakRecord* record = manager.FindPakOfFile(name.c_str());
            void* buffer = nullptr;
            unsigned long length = 0;
            ZKPRESULT r = manager.DumpFile(name.c_str(), buffer, length);
            if (r == ZKPRESULT_OK) {
                if (!record || !record->loaded) out.Contradiction(name + ": read from a pak not loaded");
                if (std::string(static_cast<char*>(buffer), length) != bytes)
                    out.Contradiction(name + ": bytes differ");
                ++out.itemsRead;
                free(buffer);
            } else if (record && record->loaded) {
                out.Contradiction(name + ": not read from its loaded pak");
            }
        }
    }
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzDownloadList)
#endif
