// Writes the pak system's category index: the length of the whole file, a format value,
// the category count and the total pak count, then per category its id and paks, per
// pak its zero-terminated name, two values and its files, per file its zero-terminated
// normalised name and FileNameHash of it. Integers are 32-bit little-endian.
#ifndef ZKBENCH_PAKINDEXWRITER_H
#define ZKBENCH_PAKINDEXWRITER_H

#include <string>
#include <vector>

struct PakIndexPak {
    std::string name;
    std::vector<std::string> files;
};

// One category holding every pak; false if the file cannot be written.
bool WritePakIndex(const std::string& path, const std::vector<PakIndexPak>& paks);

#endif
