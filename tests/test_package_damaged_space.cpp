// Damaged records that decide where a package writes: free spans over the header, a member
// or each other, or past the end of the data file, and blocks that overlap or leave it. Each
// fixture is followed by the changes that used to write over an intact member: afterwards
// every intact member reads back byte for byte, and every write either went into free space
// or was refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Contents.h"
#include "support/Faults.h"
#include "support/PackageFixture.h"
#include "support/PackageIndexBytes.h"

namespace fs = std::filesystem;

namespace {
using Member = IndexMember;
}  // namespace

class PackageDamagedSpace : public PackageFixture {
protected:
    // Members a and b, and the span of a removed member r: the only free bytes.
    void SetUp() override {
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("a", intact["a"]);
        AddMember("r", MakeBytes(3000, 3, false));
        AddMember("b", intact["b"]);
        ASSERT_EQ(pkg.RemoveFile("r"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
        for (const char* name : {"a", "b"}) {
            const PackageEntry* entry = pkg.FindEntry(name);
            members.push_back(Member{name, {entry->blocks, entry->blocks + entry->blockCount},
                                     entry->unpackedSize});
        }
        ASSERT_EQ(pkg.FreeList().size(), 1u);
        freeSpan = pkg.FreeList()[0];
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        data = DataBytes();
    }
    const BlockRecord& BlockOf(size_t member) const { return members[member].blocks[0]; }
    uint32_t DataLength() const { return static_cast<uint32_t>(data.size()); }

    Contents intact = {{"a", MakeBytes(4000, 1, false)}, {"b", MakeBytes(4000, 2, false)}};
    std::vector<Member> members;
    FreeRecord freeSpan{};
    std::string data;
};

// Free records that are not plainly free are dropped when the index loads: adds go into the
// real free span or at the end, never over a member or the header, and never 2 GB out.
TEST_F(PackageDamagedSpace, UnsafeFreeSpansAreNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<std::vector<FreeRecord>()> spans;
    } cases[] = {
        {"offset plus size past 2^32",
         [&] { return std::vector<FreeRecord>{{0x1000, 0xFFFFF800u, true}}; }},
        {"offset 0, over the data header", [&] { return std::vector<FreeRecord>{{4096, 0, true}}; }},
        {"over a member's block",
         [&] { return std::vector<FreeRecord>{{BlockOf(0).storedSize, BlockOf(0).offset, true}}; }},
        {"inside a member's block",
         [&] { return std::vector<FreeRecord>{{100, BlockOf(1).offset + 50, true}}; }},
        {"past the end of the data file",
         [&] { return std::vector<FreeRecord>{{1u << 20, 0x70000000u, true}}; }},
        {"running past the end of the data file",
         [&] { return std::vector<FreeRecord>{{1u << 20, DataLength() - 10, true}}; }},
        {"the free span given twice", [&] { return std::vector<FreeRecord>{freeSpan, freeSpan}; }},
        {"overlapping the free span",
         [&] {
             return std::vector<FreeRecord>{freeSpan, {freeSpan.size, freeSpan.offset + 8, true}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "pack.zpi", IndexOf(members, c.spans()));
        WriteFileBytes(dir / "pack.zpd", data);
        ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
        for (const FreeRecord& span : pkg.FreeList()) {
            EXPECT_GE(span.offset, kDataHeaderSize);
            EXPECT_LE(uint64_t{span.offset} + span.size, data.size());
        }
        // A refused add (the 2 GiB limit is not reached here, so every add succeeds) and two
        // adds that fit the real span, then a save, more adds and a compaction.
        Contents expected = intact;
        for (int i = 0; i < 4; ++i) {
            std::string name = "n" + std::to_string(i);
            expected[name] = MakeBytes(600 + 100 * i, 10 + i, false);
            AddMember(name, expected[name]);
            if (i == 1) {
                ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
            }
        }
        for (const auto& [name, bytes] : expected) EXPECT_EQ(Load(name.c_str()), bytes) << name;
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        EXPECT_LT(fs::file_size(dir / "pack.zpd"), data.size() + 8000);
        EXPECT_EQ(PackageDiffers("pack", expected), "");
        ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
        ASSERT_EQ(CompactToEnd(&pkg), ZKPRESULT_OK);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        EXPECT_EQ(PackageDiffers("pack", expected), "");
    }
}

// Blocks that overlap another member's, the header or the end of the file still read where
// they can, but the package does not open for changes; once the damaged member is removed
// read-only and the index saved, the space it claimed is never handed out.
TEST_F(PackageDamagedSpace, OverlappingBlocksRefuseChangesUntilRemoved) {
    struct Case {
        const char* what;
        std::function<BlockRecord()> block;  // of the damaged member x
        bool reads;                          // x itself reads back
    } cases[] = {
        {"the same block as b", [&] { return BlockOf(1); }, true},
        {"inside b's block",
         [&] { return BlockRecord{100, 4000, BlockOf(1).offset + 20}; }, false},
        {"over the data header", [&] { return BlockRecord{40, 4000, 0}; }, false},
        {"past the end of the data file",
         [&] { return BlockRecord{BlockOf(1).storedSize, 4000, DataLength() - 100}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Member> damaged = members;
        damaged.push_back(Member{"x", {c.block()}, 4000});
        WriteFileBytes(dir / "pack.zpi", IndexOf(damaged, {freeSpan}));
        WriteFileBytes(dir / "pack.zpd", data);
        EXPECT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OPENFAILED);
        EXPECT_EQ(pkg.GetFileCount(), 0);
        ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
        for (const auto& [name, bytes] : intact) EXPECT_EQ(Load(name.c_str()), bytes) << name;
        char buffer[4000];
        unsigned long size = sizeof buffer;
        EXPECT_EQ(pkg.LoadFile("x", buffer, &size) == ZKPRESULT_OK, c.reads);
        // Removing or replacing x read-only, then saving: its blocks become free records.
        WriteFileBytes(dir / "x", "new x");
        EXPECT_NE(pkg.AddPath("x"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.RemoveFile("x"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
        ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
        Contents expected = intact;
        for (int i = 0; i < 3; ++i) {
            std::string name = "n" + std::to_string(i);
            expected[name] = MakeBytes(90 + 40 * i, 20 + i, false);
            AddMember(name, expected[name]);
        }
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        EXPECT_EQ(PackageDiffers("pack", expected), "");
    }
}

// A stray or damaged "<index>.NEW" beside an intact package is never put in place.
TEST_F(PackageDamagedSpace, StrayWaitingIndexIsNotApplied) {
    const std::string index = IndexBytes();
    // A default package of other members has the same header as this one.
    std::vector<Member> other = {members[1]};
    other[0].name = "other";
    other[0].blocks[0].offset = kDataHeaderSize;
    const std::string strays[] = {
        "garbage",
        index.substr(0, 60),
        IndexOf(other, {}),
        IndexOf(members, {}),  // this package's own records, but not as a compaction leaves them
    };
    for (const std::string& stray : strays) {
        for (int mode : {0, 1}) {
            WriteFileBytes(dir / "pack.zpi.NEW", stray);
            ASSERT_EQ(pkg.OpenPackage("pack", mode), ZKPRESULT_OK);
            for (const auto& [name, bytes] : intact) EXPECT_EQ(Load(name.c_str()), bytes) << name;
            ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
            EXPECT_EQ(IndexBytes(), index);
        }
        fs::remove(dir / "pack.zpi.NEW");
    }
}

// A member whose size its stored bytes cannot back (here 2000 block records over one small
// stream claim almost 4 GiB) is refused before memory for it is taken.
TEST_F(PackageDamagedSpace, ClaimTheStoredBytesCannotBackIsRefused) {
    std::vector<Member> damaged = members;
    BlockRecord shared = BlockOf(0);
    shared.unpackedSize = kBlockSize;
    damaged.push_back(Member{"huge", std::vector<BlockRecord>(2000, shared), 2000 * kBlockSize});
    WriteFileBytes(dir / "pack.zpi", IndexOf(damaged, {freeSpan}));
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_FALSE(pkg.ClaimIsBacked(*pkg.FindEntry("huge")));
    EXPECT_TRUE(pkg.ClaimIsBacked(*pkg.FindEntry("a")));
    pkg.ClosePackage();

    ASSERT_EQ(ZkPackagesInit(base.c_str(), base.c_str()), ZKPRESULT_OK);
    ASSERT_EQ(ZkPackagesOpen("pack"), ZKPRESULT_OK);
    void* buffer = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(ZkFDump("huge", buffer, size), ZKPRESULT_READFAILED);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(ZkFDump("a", buffer, size), ZKPRESULT_OK);
    EXPECT_EQ(std::string(static_cast<char*>(buffer), size), intact["a"]);
    ZkFUndump(buffer);
    ZkPackagesShutdown();
}

// An add that fails after its block was placed leaves every free span as it was: the block
// is written into the real span, the write fails, and the span is whole again.
TEST_F(PackageDamagedSpace, FailedAddChangesNoSpan) {
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    const std::vector<FreeRecord> before = pkg.FreeList();
    ASSERT_EQ(before.size(), 1u);
    WriteFileBytes(dir / "n", MakeBytes(500, 30, false));  // fits the span
    {
        FaultsOff off;
        zkplat::faults::Arm(zkplat::kFaultWrite, 1);
        EXPECT_NE(pkg.AddPath("n"), ZKPRESULT_OK);
    }
    ASSERT_EQ(pkg.FreeList().size(), 1u);
    EXPECT_EQ(pkg.FreeList()[0].offset, before[0].offset);
    EXPECT_EQ(pkg.FreeList()[0].size, before[0].size);
    // The next add still goes into the span, and nothing else moved.
    AddMember("n", MakeBytes(500, 30, false));
    EXPECT_EQ(pkg.FindEntry("n")->blocks[0].offset, before[0].offset);
    for (const auto& [name, bytes] : intact) EXPECT_EQ(Load(name.c_str()), bytes) << name;
}

// A free span that lies inside a (damaged, sparse) data file of more than 2 GiB but ends
// past the limit of block offsets: the add that does not fit below the limit is refused and
// leaves the span whole, and a smaller add goes into it; nothing wraps to the start of the
// file.
TEST_F(PackageDamagedSpace, SpanAtTheOffsetLimitIsCutOnlyByAddsThatFit) {
    const FreeRecord nearLimit{0x2000, kMaxDataFileSize - 0xFFF, true};
    WriteFileBytes(dir / "pack.zpi", IndexOf(members, {nearLimit}));
    WriteFileBytes(dir / "pack.zpd", data);
    fs::resize_file(dir / "pack.zpd", uint64_t{kMaxDataFileSize} + 0x2000);  // sparse
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    ASSERT_EQ(pkg.FreeList().size(), 1u);
    WriteFileBytes(dir / "big", MakeBytes(6000, 40, false));  // stored: more than 0xFFF bytes
    EXPECT_EQ(pkg.AddPath("big"), ZKPRESULT_COMPRESSFAILED);
    EXPECT_STREQ(pkg.LastError(), "data file full, File=[big]");
    ASSERT_EQ(pkg.FreeList().size(), 1u);
    EXPECT_EQ(pkg.FreeList()[0].offset, nearLimit.offset);
    EXPECT_EQ(pkg.FreeList()[0].size, nearLimit.size);
    Contents expected = intact;
    expected["small"] = MakeBytes(3000, 41, true);
    AddMember("small", expected["small"]);
    EXPECT_EQ(pkg.FindEntry("small")->blocks[0].offset, nearLimit.offset);
    for (const auto& [name, bytes] : expected) EXPECT_EQ(Load(name.c_str()), bytes) << name;
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(PackageDiffers("pack", expected), "");
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    ASSERT_EQ(CompactToEnd(&pkg), ZKPRESULT_OK);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(PackageDiffers("pack", expected), "");
    EXPECT_LT(fs::file_size(dir / "pack.zpd"), 20000u);
}
