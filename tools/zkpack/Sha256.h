// TEMPORARY stand-in on this branch until the real one lands on main (replaced at the merge).
#ifndef ZKPACK_SHA256_H
#define ZKPACK_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, size_t size);
    std::string HexDigest();

private:
    void* m_context;
};

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error);

#endif
