// Adding files: sizes the index cannot hold, what a failed add leaves in the data file, and
// adding a file under a member name of its own (ZkPackageAddFileAs).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Faults.h"
#include "support/PackageFixture.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

using PackageAdd = PackageFixture;

namespace {
const uint64_t k4GiB = 4294967296ull;
}  // namespace

// Sizes are 32-bit in the index: such a file was stored cut to its size modulo 2^32 (an
// empty member for exactly 4 GiB). Refused whole, whichever way it comes in; the sparse
// file is never read.
TEST_F(PackageAdd, FileOf4GiBOrMoreIsRefusedAndNothingOfItStored) {
    struct Case {
        const char* how;
        uint64_t size;
    } cases[] = {{"file", k4GiB}, {"file", k4GiB + 1}, {"tree", k4GiB + 1}, {"as", k4GiB + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.size));
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("a.txt", "kept");
        const std::string before = DataBytes();
        fs::create_directories(dir / "tree");
        WriteFileBytes(dir / "tree/huge.bin", "");
        fs::resize_file(dir / "tree/huge.bin", c.size);
        int result = std::strcmp(c.how, "file") == 0   ? pkg.AddPath("tree/huge.bin")
                     : std::strcmp(c.how, "tree") == 0 ? pkg.AddPath("tree")
                                                       : ZkPackageAddFileAs(&pkg, "tree/huge.bin", "h");
        EXPECT_EQ(result, ZKPRESULT_COMPRESSFAILED);
        EXPECT_EQ(pkg.GetFileCount(), 1);
        EXPECT_FALSE(pkg.CheckFile("tree/huge.bin", nullptr));
        EXPECT_FALSE(pkg.CheckFile("h", nullptr));
        EXPECT_EQ(DataBytes(), before);
        EXPECT_NE(std::strstr(pkg.LastError(), "file too large"), nullptr) << pkg.LastError();
        EXPECT_EQ(Load("a.txt"), "kept");
        fs::remove_all(dir / "tree");
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    }
}

// A write that fails part way (a full disk) leaves no tail: the data file is cut back to its
// length before the add, a span the add had reused is free again, and the package reads
// and takes the next add as before.
TEST_F(PackageAdd, FailedAddCutsTheDataFileBackToItsLength) {
    for (bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "first block in a freed span" : "every block appended");
        FaultsOff off;
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("a.bin", MakeBytes(100000, 1, false));
        AddMember("gone.bin", MakeBytes(50000, 2, false));
        ASSERT_EQ(pkg.RemoveFile("gone.bin"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);  // the span is reusable once saved
        const std::vector<FreeRecord> spans = pkg.FreeList();
        const uint64_t length = fs::file_size(dir / "pack.zpd");
        // Three blocks; the first compresses into the 50000-byte span when asked to.
        std::string source = reuse ? std::string(2097152, 'z') : MakeBytes(2097152, 3, false);
        source += MakeBytes(2 * 2097152, 4, false);
        WriteFileBytes(dir / "new.bin", source);
        zkplat::faults::Arm(zkplat::kFaultWrite, 2);  // the second block's write stores half
        EXPECT_EQ(pkg.AddPath("new.bin"), ZKPRESULT_COMPRESSFAILED);
        ASSERT_TRUE(zkplat::faults::Fired());
        zkplat::faults::Disarm();
        EXPECT_EQ(fs::file_size(dir / "pack.zpd"), length);
        ASSERT_EQ(pkg.FreeList().size(), spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(pkg.FreeList()[i].offset, spans[i].offset);
            EXPECT_EQ(pkg.FreeList()[i].size, spans[i].size);
        }
        EXPECT_FALSE(pkg.CheckFile("new.bin", nullptr));
        EXPECT_EQ(Load("a.bin"), MakeBytes(100000, 1, false));
        ASSERT_EQ(pkg.AddPath("new.bin"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.FreeList().size(), 1u);
        EXPECT_EQ(pkg.FreeList()[0].offset > spans[0].offset, reuse);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
        EXPECT_EQ(Load("new.bin"), source);
        EXPECT_EQ(Load("a.bin"), MakeBytes(100000, 1, false));
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    }
}

TEST_F(PackageAdd, AddFileAsNamesTheMemberApartFromItsPath) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    WriteFileBytes(dir / "x1/UI/F.mdl", "model");
    ASSERT_EQ(ZkPackageAddFileAs(&pkg, "x1/UI/F.mdl", "UI\\F.mdl"), ZKPRESULT_OK);
    EXPECT_EQ(Load("ui/f.mdl"), "model");
    EXPECT_FALSE(pkg.CheckFile("x1/ui/f.mdl", nullptr));
    // Same name again: replaced; the old blocks become a free span.
    WriteFileBytes(dir / "other.mdl", "model two");
    ASSERT_EQ(ZkPackageAddFileAs(&pkg, "other.mdl", "ui/f.mdl"), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 1);
    EXPECT_EQ(Load("ui/f.mdl"), "model two");
    EXPECT_EQ(pkg.FreeList().size(), 1u);
    // Added members are saved at close.
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(Load("ui/f.mdl"), "model two");
}

TEST_F(PackageAdd, AddFileAsRefusesWhatCannotBeAMember) {
    WriteFileBytes(dir / "f.txt", "f");
    fs::create_directories(dir / "d");
    const std::string tooLong(256, 'n');
    struct Case {
        const char* path;
        const char* name;
        int result;
    } cases[] = {
        {"f.txt", "/abs/f.txt", ZKPRESULT_INVALIDARG},
        {"f.txt", "\\abs\\f.txt", ZKPRESULT_INVALIDARG},
        {"f.txt", "c:f.txt", ZKPRESULT_INVALIDARG},
        {"f.txt", "../f.txt", ZKPRESULT_INVALIDARG},
        {"f.txt", "a/../../f.txt", ZKPRESULT_INVALIDARG},
        {"f.txt", "", ZKPRESULT_INVALIDARG},
        {"f.txt", nullptr, ZKPRESULT_INVALIDARG},
        {nullptr, "f.txt", ZKPRESULT_INVALIDARG},
        {"d", "d", ZKPRESULT_INVALIDARG},               // a directory: AddPath's work
        {"missing.txt", "m.txt", ZKPRESULT_OPENFAILED},
        {"f.txt", tooLong.c_str(), ZKPRESULT_INVALIDARG},  // beyond the length byte
        {"f.txt", "f*.txt", ZKPRESULT_OK},              // a name, not a pattern
    };
    EXPECT_EQ(ZkPackageAddFileAs(&pkg, "f.txt", "f.txt"), ZKPRESULT_NOTOPEN);
    EXPECT_EQ(ZkPackageAddFileAs(nullptr, "f.txt", "f.txt"), ZKPRESULT_INVALIDARG);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " as " + (c.name ? c.name : "(null)"));
        EXPECT_EQ(ZkPackageAddFileAs(&pkg, c.path, c.name), c.result);
    }
    EXPECT_EQ(pkg.GetFileCount(), 1);
    EXPECT_EQ(Load("f*.txt"), "f");
}

#if !defined(_WIN32)
// Opening a FIFO for reading waits for a writer: it is refused without being opened.
TEST_F(PackageAdd, AddFileAsRefusesAFifoWithoutWaiting) {
    ASSERT_EQ(mkfifo((dir / "p").c_str(), 0600), 0);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    EXPECT_EQ(ZkPackageAddFileAs(&pkg, "p", "p"), ZKPRESULT_COMPRESSFAILED);
    EXPECT_EQ(pkg.GetFileCount(), 0);
}
#endif
