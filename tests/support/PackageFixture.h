// A fresh working directory that is also both base directories, with a package object and
// small helpers to write member sources and to read the package's files as bytes.
#ifndef ZK_TESTS_SUPPORT_PACKAGEFIXTURE_H
#define ZK_TESTS_SUPPORT_PACKAGEFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "package/CZkPackage.h"
#include "support/TempDir.h"

class PackageFixture : public ::testing::Test {
protected:
    PackageFixture();
    ~PackageFixture() override;

    // Writes a member source below the working directory and adds it by that path.
    void AddMember(const std::string& path, const std::string& bytes);
    // The whole member through LoadFile (fails the test on an error).
    std::string Load(const char* name);
    std::string IndexBytes() const { return ReadFileBytes(dir / "pack.zpi"); }
    std::string DataBytes() const { return ReadFileBytes(dir / "pack.zpd"); }

    TempDir dir{true};
    std::string base;
    CZkPackage pkg;
};

uint32_t U32At(const std::string& bytes, size_t offset);
uint16_t U16At(const std::string& bytes, size_t offset);
void PutU32At(std::string& bytes, size_t offset, uint32_t value);
// The zlib stream that compress2 makes of bytes at a level.
std::string Deflate(const std::string& bytes, int level = 3);
// The stream the library's own codec makes of bytes at a level (its bytes are the backend's).
std::string LibraryStream(const std::string& bytes, int level = 3);

#endif
