// TEMPORARY stand-in on this branch until the real one lands on main (replaced at the merge).
#include "Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr);
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context)); }
void Sha256::Update(const void* data, size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size);
}
std::string Sha256::HexDigest() {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    Sha256 sha;
    std::vector<char> buffer(1 << 16);
    size = 0;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        sha.Update(buffer.data(), got);
        size += got;
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        error = "read failed";
        return false;
    }
    hex = sha.HexDigest();
    return true;
}
