// Makes a game directory's published files from a layout: every pak GAME/pak/NAME.pak as a
// data pack (each through its own data pack object and SavePack, on threads of the caller's
// program: the library starts none), the category index GAME/PXCategroy/pak_index.dat and
// the publish manifest GAME/pak/manifest.txt, in that order, each durable before the next.
// The bytes are the same for any number of workers.
#ifndef ZKPACK_PAKSBUILD_H
#define ZKPACK_PAKSBUILD_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PakLayout.h"
#include "PakManifest.h"

// The index of a layout, file names as the layout gives them (normalised).
std::string PakIndexOfLayout(const PakGameLayout& layout);

struct PaksBuildResult {
    size_t paks = 0;
    size_t files = 0;
    uint64_t inputBytes = 0;   // of the files put into paks
    uint64_t outputBytes = 0;  // of the published files, the index included
    std::vector<ManifestEntry> manifest;
};

// Builds with workers threads (at least 1) that read and compress the paks' files
// (DataPackCompressQueued) and as many savers that write each prepared pak through its
// SavePack and wait on its syncs meanwhile. progress, when given, is called from the savers
// (one at a time) with the paks done, the paks in all and the pak just written. False with error naming the pak or
// file that failed; paks written before stay, the index and the manifest are then not written.
bool BuildPaks(const std::string& game, const PakGameLayout& layout, int workers,
               PaksBuildResult& result, std::string& error,
               const std::function<void(size_t done, size_t total, const std::string& pak)>& progress = nullptr);

#endif
