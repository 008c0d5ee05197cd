// SHA-256 of bytes and of files, for the publish manifest of a game's paks. The digest comes
// from the system's crypto library: OpenSSL's libcrypto on Linux (Sha256_openssl.cpp), BCrypt
// on Windows (Sha256_bcrypt.cpp); CMake compiles the one of the target.
#ifndef ZKPACK_SHA256_H
#define ZKPACK_SHA256_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything given so far as 64 lowercase hex characters; the object then
    // starts again empty. "" when the crypto library failed.
    std::string HexDigest();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The digest and the size of the file at path, read in pieces; false with error set (the
// path and what failed) when it cannot be opened or read.
bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error);

// The 32 digest bytes as lowercase hex.
std::string HexOfDigest(const unsigned char* digest, size_t size);

#endif
