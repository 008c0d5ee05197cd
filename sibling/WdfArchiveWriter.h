// Writes an archive of the sibling's format (WdfFormat.h) from (name, bytes) pairs; for
// hosts, tests and demos that need a sample archive. Header-only, no library needed.
#ifndef ZKWDF_WDFARCHIVEWRITER_H
#define ZKWDF_WDFARCHIVEWRITER_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "WdfFormat.h"

namespace zkwdf {

using Members = std::vector<std::pair<std::string, std::string>>;

// The bytes of an archive holding the members in the order given.
inline std::string ArchiveBytes(const Members& members) {
    size_t dataStart = kHeaderSize;
    for (const auto& m : members) dataStart += 2 + m.first.size() + 8;
    std::string out(kMagic, sizeof kMagic);
    PutLe(out, static_cast<uint32_t>(members.size()), 4);
    size_t offset = dataStart;
    for (const auto& m : members) {
        std::string name = NormalName(m.first.c_str());
        PutLe(out, static_cast<uint32_t>(name.size()), 2);
        out += name;
        PutLe(out, static_cast<uint32_t>(offset), 4);
        PutLe(out, static_cast<uint32_t>(m.second.size()), 4);
        offset += m.second.size();
    }
    for (const auto& m : members) out += m.second;
    return out;
}

// Writes the archive to path; false if the file cannot be written.
inline bool WriteArchive(const std::string& path, const Members& members) {
    std::string bytes = ArchiveBytes(members);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace zkwdf

#endif
