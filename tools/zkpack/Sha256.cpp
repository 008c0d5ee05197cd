// The parts of SHA-256 that are the same whichever crypto library computes the digest.
#include "Sha256.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/platform_files.h"

// The high nibble goes first, so the byte 0x0f becomes "0f"; the result has 2 * size characters.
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

// The length is asked for once: bytes appended during the read are left out, while a file that
// shrinks gives a short read and fails. size is set only on success.
bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    if (!file) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    Sha256 sum;
    std::vector<unsigned char> buffer(1 << 16);  // on the heap, not mapped anew for each file
    uint64_t total = 0;
    int64_t length = file->Length();
    // A negative length must be caught before the casts below, which would turn it into a huge
    // count.
    bool failed = length < 0;
    while (!failed && total < static_cast<uint64_t>(length)) {
        // A file of 70000 bytes is read as 65536, then 4464.
        size_t want = static_cast<uint64_t>(length) - total < buffer.size()
                          ? static_cast<size_t>(static_cast<uint64_t>(length) - total)
                          : buffer.size();
        size_t got = file->ReadAt(buffer.data(), want, total);
        sum.Update(buffer.data(), got);
        total += got;
        failed = got < want;
    }
    file.reset();
    if (failed) {
        error = path + ": cannot read";
        return false;
    }
    hex = sum.HexDigest();
    // Update reports nothing, so an empty digest is the only sign of a failure there.
    if (hex.empty()) {
        error = path + ": the SHA-256 digest failed";
        return false;
    }
    size = total;
    return true;
}
