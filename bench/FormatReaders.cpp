#include "FormatReaders.h"

#include <cstdio>
#include <cstring>

namespace {

std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// A cursor that stops (ok = false) instead of reading past the end.
struct Cursor {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    uint32_t Word(size_t width = 4) {
        if (at + width > bytes.size()) { ok = false; return 0; }
        uint32_t v = 0;
        for (size_t i = 0; i < width; ++i) v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += width;
        return v;
    }
    std::string Text(size_t len) {
        if (at + len > bytes.size()) { ok = false; return {}; }
        std::string s = bytes.substr(at, len);
        at += len;
        return s;
    }
};

}  // namespace

std::vector<StoredStream> ReadPackageStreams(const std::string& indexPath) {
    std::string bytes = ReadAll(indexPath);
    Cursor c{bytes};
    c.at = 36;
    uint32_t entries = c.Word();
    c.at = 48;
    std::vector<StoredStream> out;
    for (uint32_t e = 0; e < entries && c.ok; ++e) {
        std::string name = c.Text(c.Word(1));
        uint32_t blocks = c.Word(2);
        c.Word();  // unpacked size
        c.Word();  // packed size
        for (uint32_t b = 0; b < blocks && c.ok; ++b) {
            StoredStream s;
            s.name = name;
            s.packed = c.Word();
            s.unpacked = c.Word();
            s.offset = c.Word();
            out.push_back(s);
        }
    }
    if (!c.ok) return {};
    return out;
}

std::vector<StoredStream> ReadPackageBlocks(const std::string& indexPath, const std::string& member) {
    std::vector<StoredStream> out;
    for (const StoredStream& s : ReadPackageStreams(indexPath))
        if (s.name == member) out.push_back(s);
    return out;
}

std::vector<StoredStream> ReadDataPackStreams(const std::string& packPath) {
    std::string bytes = ReadAll(packPath);
    Cursor c{bytes};
    c.at = 28;
    uint32_t files = c.Word();
    c.at = 32;
    std::vector<StoredStream> out;
    for (uint32_t i = 0; i < files && c.ok; ++i) {
        StoredStream s;
        s.name = c.Text(c.Word(1));
        s.unpacked = c.Word();
        s.packed = c.Word();
        s.offset = c.Word();
        out.push_back(s);
    }
    if (!c.ok) return {};
    for (StoredStream& s : out) s.offset += static_cast<uint32_t>(c.at);  // counted from the data area
    return out;
}
