// Little-endian, unaligned integers as every file format of the library stores them.
#ifndef ZK_COMMON_LITTLEENDIAN_H
#define ZK_COMMON_LITTLEENDIAN_H

#include <cstdint>

inline uint16_t GetU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetU32(const unsigned char* p) {
    // Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more would
    // overflow at << 24. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void PutU32(unsigned char* p, uint32_t v) {
    // Shifting the value, not copying its memory, keeps the host's byte order out of the result.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

#endif
