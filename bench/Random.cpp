/*
 * Produces repeatable pseudo-random numbers and builds test content from them. Everything follows
 * from the generator's state, so the order of calls matters: one extra draw changes all data made
 * after it.
 */
#include "Random.h"

#include <cstring>
#include <string>

uint64_t Random::Next() {
    // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t Random::Between(uint32_t low, uint32_t high) {
    // The span is computed in 64 bits, since 0 to 0xFFFFFFFF holds 2^32 values and would wrap to 0
    // in 32 bits. Between(2, 9) takes the remainder by 8, giving 2 to 9. low must not exceed high.
    return low + static_cast<uint32_t>(Next() % (uint64_t(high) - low + 1));
}

namespace {

const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = [] {
        // A generator of its own keeps the word list the same whatever the caller has drawn
        // before.
        Random r(0x5EED);
        std::vector<std::string> w;
        for (int i = 0; i < 128; ++i) {
            std::string s;
            for (uint32_t n = r.Between(2, 9); n > 0; --n) s += static_cast<char>('a' + r.Between(0, 25));
            w.push_back(s);
        }
        return w;
    }();
    return words;
}

}  // namespace

std::vector<unsigned char> MixedBytes(size_t size, Random& random) {
    const size_t kStretch = 4096;
    const unsigned kNoisePercent = 20;
    std::vector<unsigned char> out(size);
    const auto& words = Words();
    size_t at = 0;
    while (at < size) {
        size_t end = at + kStretch < size ? at + kStretch : size;
        if (random.Between(1, 100) <= kNoisePercent) {
            for (; at < end; at += 8) {
                uint64_t v = random.Next();
                // Only the last stretch can end off a multiple of 8. With size 4100 it has 4
                // bytes: 4 are copied, at becomes 4104 and the outer loop ends.
                memcpy(&out[at], &v, end - at < 8 ? end - at : 8);
            }
        } else {
            while (at < end) {
                uint64_t v = random.Next();
                // One draw decides the word, the separator and the digit; with 128 words the
                // lowest 7 bits pick the word, and the shifts below use higher bits.
                const std::string& w = words[v % words.size()];
                for (size_t i = 0; i < w.size() && at < end; ++i) out[at++] = static_cast<unsigned char>(w[i]);
                if (at < end) out[at++] = (v >> 32) % 11 == 0 ? '\n' : ' ';
                if (at < end && (v >> 40) % 7 == 0) out[at++] = static_cast<unsigned char>('0' + (v >> 48) % 10);
            }
        }
    }
    return out;
}
