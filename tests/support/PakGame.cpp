/*
 * Lays out a small game directory: packs written through the library's pack interface, and an
 * index that lists the same names. WritePakGame writes the index first and then each pack,
 * stopping at the first one that fails and leaving what is already written in place.
 */
#include "support/PakGame.h"

#include <filesystem>

#include "ZkPackage.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

bool WritePak(const std::string& pakDir, const PakLayout& pak) {
    fs::path target = fs::path(pakDir) / pak.name;
    // A pak name may have a directory part, so the parent of the target is created rather than
    // just pakDir.
    fs::create_directories(target.parent_path());
    fs::path stage = fs::path(pakDir) / ".stage";
    fs::create_directories(stage);
    IDataPack* pack = DataPackCreate();
    if (!pack) return false;
    pack->SetName(pak.name.c_str());
    bool ok = true;
    for (size_t i = 0; ok && i < pak.files.size(); ++i) {
        // Sources are named by position (0, 1, 2), so a name inside the pak need not be usable as
        // a file name on disk.
        std::string source = (stage / std::to_string(i)).string();
        WriteFileBytes(source, pak.files[i].content);
        ok = pack->AddFile(pak.files[i].name.c_str(), source.c_str());
    }
    ok = ok && pack->SavePack(pakDir.c_str());
    pack->Release();
    // The sources are kept until the pack has been saved and released.
    fs::remove_all(stage);
    return ok;
}

PakIndexWriter IndexOf(const std::vector<PakLayout>& paks) {
    PakIndexWriter index;
    index.Category(1);
    for (const PakLayout& pak : paks) {
        index.Pak(pak.name);
        for (const PackFile& f : pak.files) index.File(f.name);
    }
    return index;
}

std::string WritePakIndex(const std::string& gameDir, const PakIndexWriter& index) {
    return WritePakIndexBytes(gameDir, index.Bytes());
}

std::string WritePakIndexBytes(const std::string& gameDir, const std::string& bytes) {
    std::string path = gameDir + "/PXCategroy/pak_index.dat";
    WriteFileBytes(path, bytes);
    return path;
}

bool WritePakGame(const std::string& gameDir, const std::vector<PakLayout>& paks) {
    WritePakIndex(gameDir, IndexOf(paks));
    for (const PakLayout& pak : paks)
        if (!WritePak(gameDir + "/pak", pak)) return false;
    return true;
}

// The backslash makes this differ as text from the "/pak" path that WritePakGame writes to; on
// Linux it is not a path separator.
std::string PakDirOf(const std::string& gameDir) { return gameDir + "\\pak"; }
