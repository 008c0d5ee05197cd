// Deterministic data for the benchmarks: one fixed seed gives the same data sets everywhere.
#ifndef ZKBENCH_RANDOM_H
#define ZKBENCH_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // A value in [low, high].
    uint32_t Between(uint32_t low, uint32_t high);

private:
    uint64_t m_state;
};

// Bytes of mixed content, about 2:1 compressible with zlib at level 3: stretches of
// word-like text (compressible) alternate with stretches of noise (incompressible).
std::vector<unsigned char> MixedBytes(size_t size, Random& random);

#endif
