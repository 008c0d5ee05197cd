#include "common/NameHash.h"

#include <cstring>

// Eight bytes at a time, each word folded in by a multiply and the result mixed at the end,
// so that names differing in any byte spread over the whole 32 bits.
uint32_t NameHash(const char* name, size_t length) {
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = 0x6A09E667F3BCC909ull ^ (length * k);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, name + i, 8);
        h = (h ^ word) * k;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    if (i < length) memcpy(&tail, name + i, length - i);
    h = (h ^ tail) * k;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    uint32_t out = static_cast<uint32_t>(h);
    return out ? out : 1;
}
