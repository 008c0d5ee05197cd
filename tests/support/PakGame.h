// A game directory for the pak tests: packs written with the library's own pack writer
// (DataPackCreate, AddFile, SavePack) and a category index that lists them.
#ifndef ZK_TESTS_SUPPORT_PAKGAME_H
#define ZK_TESTS_SUPPORT_PAKGAME_H

#include <string>
#include <vector>

#include "support/DataPackBytes.h"
#include "PakIndexWriter.h"

struct PakLayout {
    std::string name;  // the pak's file name as the index writes it
    std::vector<PackFile> files;
};

// Writes pakDir/<pak.name>; false if the pack writer refuses.
bool WritePak(const std::string& pakDir, const PakLayout& pak);
// An index with one category holding every pak and its file names.
PakIndexWriter IndexOf(const std::vector<PakLayout>& paks);
// Writes the index bytes to gameDir/PXCategroy/pak_index.dat and returns that path.
std::string WritePakIndex(const std::string& gameDir, const PakIndexWriter& index);
// Writes raw bytes as the index of gameDir (for damaged fixtures); returns the path.
std::string WritePakIndexBytes(const std::string& gameDir, const std::string& bytes);
// gameDir/PXCategroy/pak_index.dat for all paks, and gameDir/pak/<name> for each pak file.
bool WritePakGame(const std::string& gameDir, const std::vector<PakLayout>& paks);
// The pak directory as the pak system composes it ("%s\\pak").
std::string PakDirOf(const std::string& gameDir);

#endif
