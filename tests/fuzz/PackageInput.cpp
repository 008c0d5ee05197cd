/*
 * Joins a package's two files into one fuzz input and splits such an input again. Input of any
 * length splits into two files, and the name walk stops at the first record that does not fit the
 * index.
 */
#include "fuzz/PackageInput.h"

#include "package/PackageFormat.h"
#include "support/TempDir.h"

std::string PackageInput(const std::string& index, const std::string& data) {
    std::string input(4, '\0');
    PutU32(reinterpret_cast<unsigned char*>(&input[0]), static_cast<uint32_t>(index.size()));
    return input + index + data;
}

std::string WritePackageInput(const std::string& dir, const std::string& name, const uint8_t* data,
                              size_t size) {
    std::string rest = size >= 4 ? std::string(reinterpret_cast<const char*>(data) + 4, size - 4)
                                 : std::string();
    size_t indexLength = size >= 4 ? GetU32(data) : 0;
    // A prefix beyond the input is cut: 10 bytes with prefix 100 give a 6-byte index and an empty
    // data file.
    if (indexLength > rest.size()) indexLength = rest.size();
    const std::string index = rest.substr(0, indexLength);
    WriteFileBytes(dir + "/" + name + ".zpi", index);
    WriteFileBytes(dir + "/" + name + ".zpd", rest.substr(indexLength));
    return index;
}

std::vector<std::string> NamesInIndex(const std::string& index) {
    std::vector<std::string> names;
    if (index.size() < kIndexHeaderSize) return names;
    const auto* p = reinterpret_cast<const unsigned char*>(index.data());
    uint32_t count = GetU32(p + 36);
    size_t at = kIndexHeaderSize;
    // The stored count is only an upper limit; the index's end also stops the walk.
    for (uint32_t i = 0; i < count && at < index.size(); ++i) {
        size_t length = p[at];
        if (at + 1 + length + kEntryFixedSize > index.size()) break;
        names.emplace_back(index, at + 1, length);
        int16_t blocks = static_cast<int16_t>(GetU16(p + at + 1 + length));
        // Cast to size_t, a negative count would wreck the step to the next record.
        if (blocks < 0) break;
        at += 1 + length + kEntryFixedSize + kBlockRecordSize * static_cast<size_t>(blocks);
    }
    return names;
}
