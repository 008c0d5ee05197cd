// Builds the bytes of a category index ("PXCategroy/pak_index.dat"): for the pak tests and
// for the benchmark's data set.
#ifndef ZK_TESTS_SUPPORT_PAKINDEXWRITER_H
#define ZK_TESTS_SUPPORT_PAKINDEXWRITER_H

#include <cstdint>
#include <string>
#include <vector>

class PakIndexWriter {
public:
    // Starts a new category; paks added later belong to it.
    PakIndexWriter& Category(uint32_t id);
    // Adds a pak to the current category (a category 0 is started if there is none).
    PakIndexWriter& Pak(const std::string& name);
    // Adds a file to the current pak, with FileNameHash of the name or the hash given.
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
