// SHA-256 through OpenSSL's libcrypto (EVP digest interface).
#include <openssl/evp.h>

#include "Sha256.h"

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool failed = false;
    // Initialising resets the same context, so one allocation serves each digest; a context that
    // could not be allocated counts as failed.
    void Start() {
        failed = !context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
    }
};

Sha256::Sha256() : m_state(new State) {
    m_state->context = EVP_MD_CTX_new();
    m_state->Start();
}

// EVP_MD_CTX_free accepts null, so a failed allocation needs no test.
Sha256::~Sha256() { EVP_MD_CTX_free(m_state->context); }

void Sha256::Update(const void* data, size_t size) {
    if (!m_state->failed && size && EVP_DigestUpdate(m_state->context, data, size) != 1)
        m_state->failed = true;
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HexDigest promises 64 characters, hence the demand for exactly 32 bytes.
    bool ok = !m_state->failed && EVP_DigestFinal_ex(m_state->context, digest, &length) == 1 &&
              length == 32;
    m_state->Start();
    return ok ? HexOfDigest(digest, length) : std::string();
}
