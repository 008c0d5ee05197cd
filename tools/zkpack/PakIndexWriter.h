// Writes the bytes of a category index ("PXCategroy/pak_index.dat"), the one writer of the
// format: zkpack's paks build, the tests' game directories, the benchmark's data set and
// the pak demo all use it.
//
// All words are 32-bit little-endian, strings zero-terminated, nothing aligned: the length of
// the whole file, the format value, the category count and the total pak count; per
// category its id and pak count; per pak its name, the values A and B and its file count; per
// file its name and its hash.
#ifndef ZKPACK_PAKINDEXWRITER_H
#define ZKPACK_PAKINDEXWRITER_H

#include <cstdint>
#include <string>
#include <vector>

// The pak system keeps the format value and a pak's values A and B without reading any
// meaning into them; the files we write carry these.
constexpr uint32_t kPakIndexFormatValue = 1;
constexpr uint32_t kPakValueA = 0;
constexpr uint32_t kPakValueB = 0;

class PakIndexWriter {
public:
    // Starts a new category; paks added later belong to it.
    PakIndexWriter& Category(uint32_t id);
    // Adds a pak to the current category (a category 0 is started if there is none).
    PakIndexWriter& Pak(const std::string& name);
    // Adds a file to the current pak, with FileNameHash of the name or the hash given. The
    // name is written as given: the pak system looks files up by the normalised name, so a
    // name that a client should find is passed normalised.
    PakIndexWriter& File(const std::string& name);
    PakIndexWriter& File(const std::string& name, uint32_t hash);

    // The index bytes: a correct length word and the real total pak count.
    std::string Bytes() const;

private:
    struct FileRec {
        std::string name;
        uint32_t hash;
    };
    struct PakRec {
        std::string name;
        std::vector<FileRec> files;
    };
    struct CategoryRec {
        uint32_t id;
        std::vector<PakRec> paks;
    };
    std::vector<CategoryRec> m_categories;
};

#endif
