// The parts of SHA-256 that are the same whichever crypto library computes the digest.
#include "Sha256.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/platform.h"

std::string HexOfDigest(const unsigned char* digest, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error) {
    FILE* stream = zkplat::FileOpen(path.c_str(), "rb");
    if (!stream) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    Sha256 sum;
    std::vector<unsigned char> buffer(1 << 16);  // on the heap, not mapped anew for each file
    uint64_t total = 0;
    for (;;) {
        size_t got = zkplat::FileRead(buffer.data(), 1, buffer.size(), stream);
        sum.Update(buffer.data(), got);
        total += got;
        if (got < buffer.size()) break;
    }
    bool failed = std::ferror(stream) != 0;
    zkplat::FileClose(stream);
    if (failed) {
        error = path + ": cannot read";
        return false;
    }
    hex = sum.HexDigest();
    if (hex.empty()) {
        error = path + ": the SHA-256 digest failed";
        return false;
    }
    size = total;
    return true;
}
