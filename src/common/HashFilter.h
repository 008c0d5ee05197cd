// A filter in front of a table of 32-bit name hashes: one 64-bit word per eight slots of the
// table, and four bits of each hash set in one word, so that a name that is not there is
// told by one read from an array an eighth of the table's size, which a cache holds where
// the table does not. About 2 in 100 hashes that were never added pass and go on to the
// table; an added hash always passes. Without words (none sized yet, or no memory for them)
// every hash passes.
#ifndef ZK_COMMON_HASHFILTER_H
#define ZK_COMMON_HASHFILTER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class HashFilter {
public:
    HashFilter() = default;
    ~HashFilter() { free(m_words); }
    HashFilter(const HashFilter&) = delete;
    HashFilter& operator=(const HashFilter&) = delete;

    // Empties the filter and sizes it for a table of slots; false (every hash passes) when
    // memory runs out.
    bool Reset(size_t slots) {
        Clear();
        size_t words = slots / 8 + 1;
        m_words = static_cast<uint64_t*>(calloc(words, sizeof(uint64_t)));
        if (m_words) m_count = words;
        return m_words != nullptr;
    }
    void Clear() {
        free(m_words);
        m_words = nullptr;
        m_count = 0;
    }

    void Add(uint32_t hash) {
        if (m_count) m_words[WordOf(hash)] |= BitsOf(hash);
    }
    // False only for a hash never added since the last Reset.
    bool MayHold(uint32_t hash) const {
        if (!m_count) return true;
        uint64_t bits = BitsOf(hash);
        return (m_words[WordOf(hash)] & bits) == bits;
    }

    size_t Bytes() const { return m_count * sizeof(uint64_t); }

private:
    // The word from the hash's high bits, the four bits from its low 24 bits spread again.
    size_t WordOf(uint32_t hash) const { return static_cast<size_t>((static_cast<uint64_t>(hash) * m_count) >> 32); }
    static uint64_t BitsOf(uint32_t hash) {
        uint32_t h = hash * 0x9E3779B1u;
        return (uint64_t{1} << (h & 63)) | (uint64_t{1} << ((h >> 6) & 63)) | (uint64_t{1} << ((h >> 12) & 63)) |
               (uint64_t{1} << ((h >> 18) & 63));
    }

    uint64_t* m_words = nullptr;
    size_t m_count = 0;
};

#endif
