#include "common/StoredNameHash.h"

// h = h * 131 + c over the bytes read as signed chars; the category index stores hashes
// computed this way, so high bytes must count as their value minus 256.
uint32_t StoredNameHash(const char* name) {
    uint32_t h = 0;
    if (!name) return 0;
    for (const char* p = name; *p; ++p)
        h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h & 0x7FFFFFFFu;
}
