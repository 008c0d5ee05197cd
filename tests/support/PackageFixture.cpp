/*
 * Drives a package object whose two base directories are both the fixture's working directory, and
 * supplies little-endian accessors and two compressors for checking or altering package bytes. The
 * fixture itself neither creates nor opens a package; it closes pkg before it clears the base
 * directories.
 */
#include "support/PackageFixture.h"

#include <zlib.h>

#include "common/BaseDirs.h"
#include "common/Codec.h"

// base is a member because SetBaseDirs is given a pointer to its text, which must last until the
// destructor replaces it.
PackageFixture::PackageFixture() : base(dir.str()) { SetBaseDirs(base.c_str(), base.c_str()); }

PackageFixture::~PackageFixture() {
    pkg.ClosePackage();
    SetBaseDirs(nullptr, nullptr);
}

void PackageFixture::AddMember(const std::string& path, const std::string& bytes) {
    WriteFileBytes(dir / path, bytes);
    ASSERT_EQ(pkg.AddPath(path.c_str()), ZKPRESULT_OK) << path;
}

std::string PackageFixture::Load(const char* name) {
    unsigned long size = 0;
    EXPECT_TRUE(pkg.CheckFile(name, &size)) << name;
    std::string out(size, '\0');
    char none = 0;
    // An empty member has no buffer of its own, so LoadFile gets the address of one real byte,
    // with size 0.
    EXPECT_EQ(pkg.LoadFile(name, out.empty() ? static_cast<void*>(&none) : &out[0], &size),
              ZKPRESULT_OK)
        << name;
    out.resize(size);
    return out;
}

uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    // Goes from the highest byte down: 78 56 34 12 gives 0x12345678. at() throws if the field runs
    // past the end.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return v;
}

uint16_t U16At(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                 (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

void PutU32At(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

std::string Deflate(const std::string& bytes, int level) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    // size is replaced by the real stream length, and the string is then cut to it.
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), level);
    out.resize(size);
    return out;
}

std::string LibraryStream(const std::string& bytes, int level) {
    size_t size = compressBound(bytes.size());
    std::string out(size, '\0');
    zkcodec::Compress(&out[0], &size, bytes.data(), bytes.size(), level);
    out.resize(size);
    return out;
}
