// The archive format that this sibling library serves for ".WDF" and ".DNP" names (the two
// extensions share one format). All integers are little-endian and unaligned:
//
//   offset 0   4 bytes   magic "ZWDF"
//   offset 4   uint32    member count N
//   offset 8   N records, one after another:
//                uint16  name length L (1 to 259)
//                L bytes the member name, normalised (A-Z lowered, '\\' written as '/')
//                uint32  offset of the member's bytes from the start of the file
//                uint32  size of the member in bytes
//   the member bytes, stored as they are, wherever the records say
#ifndef ZKWDF_WDFFORMAT_H
#define ZKWDF_WDFFORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkwdf {

constexpr char kMagic[4] = {'Z', 'W', 'D', 'F'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxNameLength = 259;

inline uint32_t GetLe(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The normal form of a member name: A-Z lowered, '\\' turned into '/'.
inline std::string NormalName(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        else if (c == '\\') c = '/';
    }
    return s;
}

}  // namespace zkwdf

#endif
