// What a published game directory offers, as its manifest says: the category index and the
// paks, each with its size and SHA-256. A manifest that zkpack paks fetch downloads is
// untrusted input, so every path in it is checked before anything is written.
#ifndef ZKPACK_PUBLISHEDGAME_H
#define ZKPACK_PUBLISHEDGAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "PakManifest.h"

// Where the category index lives below a game directory, with '/' separators.
extern const char* const kPublishedIndexPath;

struct PublishedFile {
    std::string path;  // relative to the game directory: kPublishedIndexPath or "pak/NAME"
    std::string name;  // the pak's file name (NAME); empty for the index
    uint64_t size = 0;
    std::string sha256;  // 64 lowercase hex digits
};

struct PublishedGame {
    PublishedFile index;
    std::vector<PublishedFile> paks;  // in the manifest's order
};

// Whether name is a pak file name that the client's download list can carry and that stays
// in the pak directory: letters, digits, '-', '_', '+' and '~', then ".pak" (any case) as
// its only '.'; short enough for a whole list line.
bool IsPlainPakName(const std::string& name);

// Takes the manifest's entries as the published game: exactly one index entry, first, at
// kPublishedIndexPath, then "pak/NAME" entries with plain names (none twice, also not in
// another case, since the client finds files in any case), sizes a pak can have and
// lowercase hashes. False with error naming the first entry refused.
bool CheckPublishedManifest(const std::vector<ManifestEntry>& entries, PublishedGame& game,
                            std::string& error);

#endif
