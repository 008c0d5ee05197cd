// The publish manifest of a game directory, "pak/manifest.txt": one line per published file,
// "PATH SIZE SHA256\n" with single spaces. PATH is relative to the game directory with '/'
// separators and holds no space, control character or ".." component; SIZE is decimal bytes;
// SHA256 is 64 lowercase hex characters. The category index "PXCategroy/pak_index.dat"
// comes first, then the paks "pak/NAME.pak" in ascending byte order of NAME.
#ifndef ZKPACK_PAKMANIFEST_H
#define ZKPACK_PAKMANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

struct ManifestEntry {
    std::string path;
    uint64_t size;
    std::string sha256;
};

// The manifest's path below a game directory and the index's path, as manifest lines give them.
extern const char kManifestPath[];
extern const char kManifestIndexPath[];

// Whether path may stand in a manifest line (see above).
bool IsManifestPath(const std::string& path);

// Reads a manifest strictly: any malformed line (a bad path, size or digest, a missing
// final newline, an empty line, a path given twice) refuses the whole file, with the line
// number in error.
bool ReadManifest(const std::string& file, std::vector<ManifestEntry>& out, std::string& error);
// The manifest's text for entries, or false with error naming the first entry that could not
// stand in a manifest.
bool FormatManifest(const std::vector<ManifestEntry>& entries, std::string& text, std::string& error);
// Writes the manifest durably: a temporary file beside it, synced, renamed over it and the
// directory synced.
bool WriteManifest(const std::string& file, const std::vector<ManifestEntry>& entries, std::string& error);

#endif
