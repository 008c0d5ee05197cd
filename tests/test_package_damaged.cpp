// Damaged packages: every count, length and size of the index is checked against the bytes
// really there, and blocks that do not read or inflate as their records say are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/PackageFixture.h"

namespace fs = std::filesystem;

namespace {
// Index of the fixture: one member "m" of 10 bytes with one block, and one free record.
//   48 name length, 49 name, 50 block count, 52 unpacked size, 56 packed size,
//   60 block record (stored size, unpacked size, offset), 72 free record; 80 bytes in all.
constexpr size_t kBlockCountAt = 50, kUnpackedAt = 52, kStoredAt = 60, kBlockUnpackedAt = 64;
const std::string kMember = "abcdefghij";
}  // namespace

class PackageDamaged : public PackageFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("m", kMember);
        AddMember("r", "freed");
        ASSERT_EQ(pkg.RemoveFile("r"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        goodIndex = IndexBytes();
        goodData = DataBytes();
        ASSERT_EQ(goodIndex.size(), 80u);
    }
    // The object is still usable after a refusal: the intact package opens and reads.
    void ExpectUsable() {
        WriteFileBytes(dir / "pack.zpi", goodIndex);
        WriteFileBytes(dir / "pack.zpd", goodData);
        ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
        EXPECT_EQ(Load("m"), kMember);
    }
    std::string goodIndex, goodData;
};

TEST_F(PackageDamaged, IndexIsRefusedAtOpen) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cut inside the entries", [](std::string& b) { b.resize(66); }},
        {"cut inside the name", [](std::string& b) { b.resize(49); }},
        {"cut inside the free records", [](std::string& b) { b.resize(76); }},
        {"name length 0", [](std::string& b) { b[48] = 0; }},
        {"negative block count", [](std::string& b) { b[kBlockCountAt + 1] = char(0xFF); }},
        {"stored size above 2,162,688",
         [](std::string& b) { PutU32At(b, kStoredAt, 2162689); }},
        {"block unpacked size above 2,097,152",
         [](std::string& b) {
             PutU32At(b, kBlockUnpackedAt, 2097153);
             PutU32At(b, kUnpackedAt, 2097153);  // the sum still agrees
         }},
        {"block sizes not adding up", [](std::string& b) { PutU32At(b, kUnpackedAt, 11); }},
        {"entry count beyond the file", [](std::string& b) { PutU32At(b, 36, 1000000); }},
        {"wrong magic", [](std::string& b) { b[3] = 'X'; }},
    };
    for (const Case& c : cases) {
        std::string index = goodIndex;
        c.damage(index);
        WriteFileBytes(dir / "pack.zpi", index);
        EXPECT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OPENFAILED) << c.what;
        EXPECT_EQ(pkg.GetFileCount(), 0) << c.what;
        ExpectUsable();
    }
}

TEST_F(PackageDamaged, ShortIndexIsLogged) {
    std::string index = goodIndex.substr(0, 47);
    WriteFileBytes(dir / "pack.zpi", index);
    EXPECT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OPENFAILED);
    EXPECT_NE(ReadTodaysLog(base).find("Error: ZkPackagesOpen " + base +
                                       "/pack.zpi failed! File is empty!!  -- "),
              std::string::npos);
}

TEST_F(PackageDamaged, BlocksThatDoNotReadAsRecordedAreRefused) {
    struct Case {
        const char* what;
        bool inIndex;
        std::function<void(std::string&)> damage;
        int result;
        const char* errorNo;  // zlib's code in the error text, when it is certain
    } cases[] = {
        {"stream short in the data file", false, [](std::string& d) { d.resize(d.size() - 20); },
         ZKPRESULT_READFAILED, nullptr},
        {"inflates to fewer bytes than recorded", true,
         [](std::string& b) {
             PutU32At(b, kBlockUnpackedAt, 11);
             PutU32At(b, kUnpackedAt, 11);
         },
         ZKPRESULT_COMPRESSFAILED, "-3"},
        {"inflates to more bytes than recorded", true,
         [](std::string& b) {
             PutU32At(b, kBlockUnpackedAt, 9);
             PutU32At(b, kUnpackedAt, 9);
         },
         ZKPRESULT_COMPRESSFAILED, "-3"},
        {"stream bytes corrupted", false, [](std::string& d) { d[34] ^= 0x55; },
         ZKPRESULT_COMPRESSFAILED, nullptr},
    };
    for (const Case& c : cases) {
        std::string index = goodIndex, data = goodData;
        c.damage(c.inIndex ? index : data);
        WriteFileBytes(dir / "pack.zpi", index);
        WriteFileBytes(dir / "pack.zpd", data);
        ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK) << c.what;
        char buffer[32];
        unsigned long size = sizeof buffer;
        EXPECT_EQ(pkg.LoadFile("M", buffer, &size), c.result) << c.what;
        EXPECT_EQ(size, sizeof buffer) << c.what;
        CUncompBlockInfo info;
        EXPECT_EQ(pkg.ReadBlock("m", 0, info), c.result) << c.what;
        EXPECT_EQ(info.data, nullptr) << c.what;
        if (c.result == ZKPRESULT_COMPRESSFAILED) {
            EXPECT_EQ(std::string(pkg.LastError()).rfind("uncompress file error, File=[", 0), 0u)
                << c.what;
            // A stream of another length than recorded reads as a data error, also where
            // it is inflated straight into the caller's memory.
            if (c.errorNo) {
                EXPECT_NE(std::string(pkg.LastError()).find(std::string("ErrorNo=[") + c.errorNo + "]"),
                          std::string::npos)
                    << c.what << ": " << pkg.LastError();
            }
        }
        EXPECT_TRUE(pkg.CheckFile("m", nullptr)) << c.what;  // still open
        ExpectUsable();
    }
}
