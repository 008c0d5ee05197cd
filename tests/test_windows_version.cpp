// The version resources of the Windows build: each binary carries the build's version, the
// product name and a description, as Explorer and installers read them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// What ReadVersion could get from one binary. An early return leaves found false, and a string
// missing from the resource stays empty, so the test can tell the two apart.
struct VersionInfo {
    bool found = false;
    DWORD fileVersionMs = 0, fileVersionLs = 0;
    std::string product, fileVersion, description;
};

// Looks in the string table 040904B0 only; strings kept under another key give an empty result.
// The value points into block, so it is copied out before the caller's block goes away.
std::string StringValue(std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || !value) return "";
    return std::string(static_cast<const char*>(value));
}

VersionInfo ReadVersion(const std::string& file) {
    VersionInfo info;
    DWORD ignored = 0;
    // Zero means that the file has no version resource or can't be read; found then stays false.
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return info;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return info;
    // Set to point into block, not to a copy, so it is valid only as long as block is.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return info;
    info.found = fixed->dwSignature == 0xFEEF04BD;
    info.fileVersionMs = fixed->dwFileVersionMS;
    info.fileVersionLs = fixed->dwFileVersionLS;
    info.product = StringValue(block, "ProductName");
    info.fileVersion = StringValue(block, "FileVersion");
    info.description = StringValue(block, "FileDescription");
    return info;
}

}  // namespace

TEST(WindowsVersion, EveryBinaryCarriesTheLibraryVersion) {
    for (const char* file : {ZK_PACKAGE_DLL, ZK_SIBLING_FILE, ZK_ZKPACK_EXE}) {
        SCOPED_TRACE(file);
        VersionInfo info = ReadVersion(file);
        // Stops the whole test at the first binary without a resource; the trace above names it.
        ASSERT_TRUE(info.found);
        // The major number is in the high word and the minor in the low one: 1.2.3 would give
        // 0x00010002 here and 0x00030000 below, where the low word, the fourth number, must be
        // zero.
        EXPECT_EQ(info.fileVersionMs, (DWORD(ZK_VERSION_MAJOR) << 16) | ZK_VERSION_MINOR);
        EXPECT_EQ(info.fileVersionLs, DWORD(ZK_VERSION_PATCH) << 16);
        EXPECT_EQ(info.fileVersion, ZK_VERSION_TEXT);
        EXPECT_EQ(info.product, "ZkPackage");
        EXPECT_FALSE(info.description.empty());
    }
}
