/*
 * Sets up two base directories, fills them with loose files, packages and archives, and reads
 * names back through the library's file functions. The base directories are state shared with the
 * library: the constructor hands them to ZkPackagesInit, Package repoints them while it writes and
 * then restores them, and the destructor clears them after shutdown.
 */
#include "support/FileApiFixture.h"

#include <filesystem>

#include "common/BaseDirs.h"

namespace fs = std::filesystem;

// root is declared before dir1 and dir2 in the class, so it already exists when their paths are
// formed from it.
FileApiFixture::FileApiFixture() : dir1(root / "base1"), dir2(root / "base2") {
    fs::create_directories(dir1);
    fs::create_directories(dir2);
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
}

FileApiFixture::~FileApiFixture() {
    ZkPackagesShutdown();
    SetBaseDirs(nullptr, nullptr);  // the library keeps the pointers; these texts end here
}

void FileApiFixture::Loose(int base, const std::string& name, const std::string& bytes) {
    WriteFileBytes(Base(base) + "/" + name, bytes);
}

void FileApiFixture::Package(int base, const std::string& name, const Members& members) {
    fs::path stage = root.path() / ("stage-" + name);
    // The sources go into a stage directory that becomes the working directory below, so that
    // AddPath can be given each member's relative name as its path.
    for (const auto& m : members) WriteFileBytes((stage / m.first).string(), m.second);
    fs::create_directories(fs::path(Base(base) + "/" + name).parent_path());
    // The package's paths are composed under the base directories: make both this one.
    SetBaseDirs(Base(base).c_str(), Base(base).c_str());
    fs::path previous = fs::current_path();
    fs::current_path(stage);
    IZkPackage* package = ZkPackageCreate();
    EXPECT_EQ(package->CreatePackage(name.c_str()), ZKPRESULT_OK) << name;
    for (const auto& m : members) EXPECT_EQ(package->AddPath(m.first.c_str()), ZKPRESULT_OK) << m.first;
    package->ClosePackage();
    package->Release();
    fs::current_path(previous);
    // The pointers passed here belong to the fixture's own strings, which last until the
    // destructor has cleared them.
    SetBaseDirs(dir1.c_str(), dir2.c_str());
}

void FileApiFixture::Archive(int base, const std::string& name, const Members& members) {
    ASSERT_TRUE(zkwdf::WriteArchive(Base(base) + "/" + name, members));
}

std::string FileApiFixture::ReadRest(void* handle) {
    std::string out;
    char chunk[4096];
    for (;;) {
        unsigned long left = ZkFGetLen(handle) - ZkFTell(handle);
        unsigned long want = left < sizeof chunk ? left : sizeof chunk;
        // The second test covers a position past the end, where the subtraction wraps: at position
        // 12 of 10 bytes, left is huge and want would be a full chunk.
        if (want == 0 || ZkFTell(handle) >= ZkFGetLen(handle)) break;
        int got = ZKFRead(chunk, 1, want, handle);
        if (got <= 0) {
            ADD_FAILURE() << "read failed at " << ZkFTell(handle);
            break;
        }
        // Only the bytes actually read are appended, so a short read just leads to another round.
        // A file of 10000 bytes can arrive as 4096, 4096 and 1808.
        out.append(chunk, static_cast<size_t>(got));
    }
    return out;
}

void FileApiFixture::ExpectDump(const char* name, const char* expected) {
    void* block = nullptr;
    unsigned long size = 0;
    ZKPRESULT dumped = ZkFDump(name, block, size);
    if (!expected) {
        EXPECT_EQ(dumped, ZKPRESULT_NOTFOUND) << name;
        return;
    }
    ASSERT_EQ(dumped, ZKPRESULT_OK) << name;
    // expected is a C string that ends at its first zero byte, so it can only describe contents
    // without one.
    EXPECT_EQ(std::string(static_cast<char*>(block), size), expected) << name;
    ZkFUndump(block);
}

std::string FileApiFixture::OpenAndRead(const char* name) {
    void* handle = nullptr;
    ZKPRESULT result = ZkFOpen(name, handle);
    if (result != ZKPRESULT_OK) {
        // The failure is recorded without an exception or an abort, so the caller goes on with an
        // empty string.
        ADD_FAILURE() << name << ": ZkFOpen gave " << result;
        return std::string();
    }
    std::string bytes = ReadRest(handle);
    EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK) << name;
    return bytes;
}
