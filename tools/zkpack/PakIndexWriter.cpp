/*
 * Collects categories, paks and files in a tree and encodes it as a category index. Each call adds
 * to the last element of the level above, so the order of calls decides where a pak or file
 * belongs; nothing is encoded until Bytes walks the tree.
 */
#include "PakIndexWriter.h"

#include "ZkPackage.h"
#include "common/LittleEndian.h"

namespace {

std::string Word(uint32_t v) {
    unsigned char bytes[4];
    PutU32(bytes, v);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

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

PakIndexWriter& PakIndexWriter::File(const std::string& name, uint32_t hash) {
    // A pak must already have been started in the current category; unlike Pak, this starts no
    // default, and back() of an empty vector is undefined.
    m_categories.back().paks.back().files.push_back({name, hash});
    return *this;
}

std::string PakIndexWriter::Bytes() const {
    std::string body;
    uint32_t total = 0;
    for (const CategoryRec& c : m_categories) {
        body += Word(c.id) + Word(static_cast<uint32_t>(c.paks.size()));
        for (const PakRec& p : c.paks) {
            ++total;
            body += p.name + '\0' + Word(kPakValueA) + Word(kPakValueB) + Word(static_cast<uint32_t>(p.files.size()));
            for (const FileRec& f : p.files) body += f.name + '\0' + Word(f.hash);
        }
    }
    // The 16 counts the four head words themselves: a single category without paks has a body of 8
    // bytes and a length word of 24.
    std::string head = Word(static_cast<uint32_t>(16 + body.size())) + Word(kPakIndexFormatValue) +
                       Word(static_cast<uint32_t>(m_categories.size())) + Word(total);
    return head + body;
}
