// SHA-256 through the system's BCrypt (Windows).
#include <windows.h>
#include <bcrypt.h>

#include "Sha256.h"

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
    // Begins a new digest and clears an earlier failure. A finished BCrypt hash takes no more
    // data, so the old one is destroyed and another created.
    void Start() {
        if (hash) BCryptDestroyHash(hash);
        hash = nullptr;
        failed = !algorithm ||
                 BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0;
    }
};

Sha256::Sha256() : m_state(new State) {
    // With a null algorithm Start sets failed, so Update does nothing and HexDigest returns "".
    if (BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        m_state->algorithm = nullptr;
    m_state->Start();
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from.
    if (m_state->hash) BCryptDestroyHash(m_state->hash);
    if (m_state->algorithm) BCryptCloseAlgorithmProvider(m_state->algorithm, 0);
}

void Sha256::Update(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // BCryptHashData takes a 32-bit length.
    while (!m_state->failed && size) {
        // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
        ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (BCryptHashData(m_state->hash, const_cast<PUCHAR>(bytes), piece, 0) != 0)
            m_state->failed = true;
        bytes += piece;
        size -= piece;
    }
}

std::string Sha256::HexDigest() {
    unsigned char digest[32];
    bool ok = !m_state->failed && BCryptFinishHash(m_state->hash, digest, sizeof digest, 0) == 0;
    // Runs after a failure too, so the object can be used again.
    m_state->Start();
    return ok ? HexOfDigest(digest, sizeof digest) : std::string();
}
