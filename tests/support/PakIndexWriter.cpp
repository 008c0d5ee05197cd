/*
 * Chained calls grow a tree of categories, paks and files, each call appending to the last entry
 * of the level above, so the order of calls decides the nesting. Serialising walks that tree
 * without changing it, and writing puts the bytes at a fixed place below a game directory.
 */
#include "support/PakIndexWriter.h"

#include "ZkPackage.h"
#include "support/TempDir.h"

PakIndexWriter& PakIndexWriter::Category(uint32_t id) {
    m_categories.push_back({id, {}});
    return *this;
}

PakIndexWriter& PakIndexWriter::Pak(const std::string& name) {
    if (m_categories.empty()) Category(0);
    m_categories.back().paks.push_back({name, {}});
    return *this;
}

PakIndexWriter& PakIndexWriter::File(const std::string& name) {
    return File(name, FileNameHash(name.c_str()));
}

// A pak must have been started in the current category first, since back() needs an element.
PakIndexWriter& PakIndexWriter::File(const std::string& name, uint32_t hash) {
    m_categories.back().paks.back().files.push_back({name, hash});
    return *this;
}

std::string PakIndexWriter::Bytes() const {
    std::string body;
    uint32_t total = 0;
    for (const CategoryRec& c : m_categories) {
        body += Le32(c.id) + Le32(static_cast<uint32_t>(c.paks.size()));
        for (const PakRec& p : c.paks) {
            ++total;
            body += p.name + '\0' + Le32(0) + Le32(0) + Le32(static_cast<uint32_t>(p.files.size()));
            for (const FileRec& f : p.files) body += f.name + '\0' + Le32(f.hash);
        }
    }
    // The length counts the four header words too: one category holding a pak "a.pak" without
    // files has a 26-byte body, so the word is 42.
    std::string head = Le32(static_cast<uint32_t>(16 + body.size())) + Le32(1) +
                       Le32(static_cast<uint32_t>(m_categories.size())) + Le32(total);
    return head + body;
}

std::string PakIndexWriter::Write(const std::string& gameDir) const {
    return WritePakIndexBytes(gameDir, Bytes());
}

std::string WritePakIndexBytes(const std::string& gameDir, const std::string& bytes) {
    std::string path = gameDir + "/PXCategroy/pak_index.dat";
    WriteFileBytes(path, bytes);
    return path;
}
