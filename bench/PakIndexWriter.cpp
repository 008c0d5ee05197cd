/*
 * Builds the pak index in memory from little-endian words and zero-terminated names, then writes
 * it to disk in one go. Each file name is followed by its FileNameHash.
 */
#include "PakIndexWriter.h"

#include <cstdint>
#include <cstdio>

#include "ZkPackage.h"

namespace {

// Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void PutWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& s) {
    out += s;
    out += '\0';
}

}  // namespace

bool WritePakIndex(const std::string& path, const std::vector<PakIndexPak>& paks) {
    std::string out;
    PutWord(out, 0);  // length, filled in below
    PutWord(out, 1);  // format value
    PutWord(out, 1);  // one category
    PutWord(out, static_cast<uint32_t>(paks.size()));
    PutWord(out, 1);  // category id
    PutWord(out, static_cast<uint32_t>(paks.size()));
    for (const PakIndexPak& pak : paks) {
        PutText(out, pak.name);
        PutWord(out, 0);
        PutWord(out, 0);
        PutWord(out, static_cast<uint32_t>(pak.files.size()));
        for (const std::string& f : pak.files) {
            PutText(out, f);
            PutWord(out, FileNameHash(f.c_str()));
        }
    }
    // The total includes the length field's own four bytes, which are now overwritten in place.
    uint32_t size = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}
