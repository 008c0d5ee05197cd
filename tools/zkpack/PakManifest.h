// TEMPORARY stand-in on this branch until the real one lands on main (replaced at the merge).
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

bool ReadManifest(const std::string& file, std::vector<ManifestEntry>& out, std::string& error);
bool WriteManifest(const std::string& file, const std::vector<ManifestEntry>& entries,
                   std::string& error);

#endif
