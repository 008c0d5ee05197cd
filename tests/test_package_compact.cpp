// Step-by-step compaction: the new data file, failures that abandon it, and a final step
// that an interrupted run can finish or undo at the next open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/BaseDirs.h"
#include "support/Contents.h"
#include "support/PackageFixture.h"

namespace fs = std::filesystem;

class PackageCompact : public PackageFixture {
protected:
    // Members a (two blocks), b (removed, leaving a span) and c, with the index saved.
    void SetUp() override {
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("a.bin", a);
        AddMember("b.bin", MakeBytes(5000, 9, false));
        AddMember("c.bin", c);
        ASSERT_EQ(pkg.RemoveFile("b.bin"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
        for (const char* name : {"a.bin", "c.bin"}) {
            const PackageEntry* entry = pkg.FindEntry(name);
            for (int k = 0; k < entry->blockCount; ++k) {
                const BlockRecord& block = entry->blocks[k];
                streams.push_back(DataBytes().substr(block.offset, block.storedSize));
                offsets.push_back(block.offset);
            }
        }
    }
    std::vector<uint32_t> CurrentOffsets() {
        std::vector<uint32_t> out;
        for (const char* name : {"a.bin", "c.bin"}) {
            const PackageEntry* entry = pkg.FindEntry(name);
            for (int k = 0; k < entry->blockCount; ++k) out.push_back(entry->blocks[k].offset);
        }
        return out;
    }
    bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(dir / name)); }

    std::string a = MakeBytes(2097200, 1);
    std::string c = MakeBytes(3000, 2, false);
    std::vector<std::string> streams;  // a's two blocks, then c's
    std::vector<uint32_t> offsets;
};

TEST_F(PackageCompact, CopiesMembersInNameOrderWithoutGaps) {
    unsigned long progress = 99;
    char name[260] = {0};
    ASSERT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_OK);
    EXPECT_STREQ(name, "a.bin");
    EXPECT_EQ(progress, 0u);
    ASSERT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_OK);
    EXPECT_STREQ(name, "c.bin");
    EXPECT_EQ(progress, 50u);
    ASSERT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_FINISHED);

    std::string data = DataBytes(), index = IndexBytes();
    std::string expected = index.substr(0, 32);
    for (const std::string& s : streams) expected += s;
    EXPECT_EQ(data, expected);
    EXPECT_EQ(U32At(index, 36), 2u);
    EXPECT_EQ(U32At(index, 44), 0u);
    // Records in the index: a.bin's two blocks at 32 and after it, then c.bin's.
    uint32_t at = 32;
    size_t record = 48 + 1 + 5 + 10;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (i == 2) record += 1 + 5 + 10;
        EXPECT_EQ(U32At(index, record), streams[i].size()) << i;
        EXPECT_EQ(U32At(index, record + 8), at) << i;
        at += uint32_t(streams[i].size());
        record += 12;
    }
    EXPECT_EQ(record, index.size());
    EXPECT_FALSE(Exists("pack.zpd.NEW") || Exists("pack.zpi.NEW"));
    EXPECT_TRUE(pkg.FreeList().empty());
    EXPECT_EQ(Load("a.bin"), a);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(Load("c.bin"), c);
}

TEST_F(PackageCompact, EmptyPackageFinishesAtOnce) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    unsigned long progress = 0;
    EXPECT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_FINISHED);
    EXPECT_EQ(DataBytes().size(), 32u);
    EXPECT_EQ(IndexBytes().size(), 48u);
}

TEST_F(PackageCompact, FailedCopyAbandonsTheCompaction) {
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"read failure", ZKPRESULT_READFAILED},
#if defined(__linux__)
        {"write failure", ZKPRESULT_WRITEFAILED},  // Linux only: writes to /dev/full fail
#endif
    };
    for (const Case& fault : cases) {
        std::string index = IndexBytes(), data = DataBytes();
        if (fault.result == ZKPRESULT_READFAILED)
            fs::resize_file(dir / "pack.zpd", offsets[2] + 10);  // c.bin's stream is cut
        else
            fs::create_symlink("/dev/full", dir / "pack.zpd.NEW");
        unsigned long progress = 0;
        int result = pkg.CompactStep(&progress, nullptr);
        if (result == ZKPRESULT_OK) result = pkg.CompactStep(&progress, nullptr);
        EXPECT_EQ(result, fault.result) << fault.what;
        EXPECT_FALSE(Exists("pack.zpd.NEW")) << fault.what;
        EXPECT_EQ(CurrentOffsets(), offsets) << fault.what;
        EXPECT_EQ(IndexBytes(), index) << fault.what;
        EXPECT_EQ(pkg.FreeList().size(), 1u) << fault.what;
        WriteFileBytes(dir / "pack.zpd", data);
        ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
        EXPECT_EQ(Load("c.bin"), c) << fault.what;
    }
    // A new compaction then runs from the start.
    unsigned long progress = 0;
    char name[260];
    ASSERT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_OK);
    EXPECT_STREQ(name, "a.bin");
}

// Linux only: writes to /dev/full fail.
#if defined(__linux__)
TEST_F(PackageCompact, FailedNewIndexLeavesThePackageAsItWas) {
    std::string index = IndexBytes(), data = DataBytes();
    fs::create_symlink("/dev/full", dir / "pack.zpi.NEW");
    unsigned long progress = 0;
    int result;
    while ((result = pkg.CompactStep(&progress, nullptr)) == ZKPRESULT_OK) {
    }
    EXPECT_EQ(result, ZKPRESULT_WRITEFAILED);
    EXPECT_FALSE(Exists("pack.zpi.NEW") || Exists("pack.zpd.NEW"));
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(DataBytes(), data);
    EXPECT_EQ(CurrentOffsets(), offsets);
    EXPECT_EQ(Load("a.bin"), a);
}
#endif

TEST_F(PackageCompact, MemberAddedBehindTheCursorAbandonsTheFinalStep) {
    std::string index = IndexBytes();
    unsigned long progress = 0;
    ASSERT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_OK);
    AddMember("0.bin", "sorts before a.bin");  // never copied to the new file
    int result;
    while ((result = pkg.CompactStep(&progress, nullptr)) == ZKPRESULT_OK) {
    }
    EXPECT_EQ(result, ZKPRESULT_WRITEFAILED);
    EXPECT_FALSE(Exists("pack.zpi.NEW") || Exists("pack.zpd.NEW"));
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(Load("0.bin"), "sorts before a.bin");
    EXPECT_EQ(Load("c.bin"), c);
}

// A member replaced or removed between two steps gives up the compaction, so that no
// member ends up pointing at an old copy.
TEST_F(PackageCompact, ChangedMembersAbandonTheCompaction) {
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        std::string index = IndexBytes();
        unsigned long progress = 0;
        ASSERT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_OK);  // a.bin copied
        if (replace)
            AddMember("a.bin", "a new a");
        else
            ASSERT_EQ(pkg.RemoveFile("a.bin"), ZKPRESULT_OK);
        EXPECT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_WRITEFAILED);
        EXPECT_FALSE(Exists("pack.zpi.NEW") || Exists("pack.zpd.NEW"));
        EXPECT_EQ(IndexBytes(), index);
        if (replace) {
            EXPECT_EQ(Load("a.bin"), "a new a");
        }
        EXPECT_EQ(Load("c.bin"), c);
        // A new compaction then finishes with the members as they are now.
        ASSERT_EQ(CompactToEnd(&pkg), ZKPRESULT_OK);
        Contents expected = {{"c.bin", c}};
        if (replace) expected["a.bin"] = "a new a";
        EXPECT_EQ(PackageDiffers("pack", expected), "");
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        SetUp();
    }
}

// Not on Windows, where a file that a stream holds open cannot be removed.
#if !defined(_WIN32)
TEST_F(PackageCompact, DataFileThatCannotBeReplacedIsNoSuccess) {
    std::string index = IndexBytes(), data = DataBytes();
    unsigned long progress = 0;
    ASSERT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_OK);
    fs::remove(dir / "pack.zpd");  // the open stream keeps reading the old file
    fs::create_directories(dir / "pack.zpd/held");
    int result;
    while ((result = pkg.CompactStep(&progress, nullptr)) == ZKPRESULT_OK) {
    }
    EXPECT_EQ(result, ZKPRESULT_OPENFAILED);  // neither replaced nor reopened
    EXPECT_FALSE(Exists("pack.zpi.NEW") || Exists("pack.zpd.NEW"));
    EXPECT_EQ(IndexBytes(), index);
    fs::remove_all(dir / "pack.zpd");
    WriteFileBytes(dir / "pack.zpd", data);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(Load("a.bin"), a);
}
#endif

TEST_F(PackageCompact, IndexNotReplacedIsFinishedAtTheNextOpen) {
    fs::remove(dir / "pack.zpi");
    fs::create_directories(dir / "pack.zpi/held");  // the index cannot be replaced
    unsigned long progress = 0;
    int result;
    while ((result = pkg.CompactStep(&progress, nullptr)) == ZKPRESULT_OK) {
    }
    EXPECT_EQ(result, ZKPRESULT_WRITEFAILED);
    EXPECT_TRUE(Exists("pack.zpi.NEW"));
    EXPECT_FALSE(Exists("pack.zpd.NEW"));
    EXPECT_EQ(Load("c.bin"), c);  // the object follows the new data file
    // No new compaction starts beside the waiting index, whose "<data>.NEW" would make the
    // next open take the waiting index for one of an unfinished run and drop it.
    EXPECT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_WRITEFAILED);
    EXPECT_FALSE(Exists("pack.zpd.NEW"));
    EXPECT_TRUE(Exists("pack.zpi.NEW"));

    fs::remove_all(dir / "pack.zpi");
    CZkPackage other;
    ASSERT_EQ(other.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_FALSE(Exists("pack.zpi.NEW"));
    EXPECT_EQ(U32At(IndexBytes(), 44), 0u);
    EXPECT_EQ(DataBytes().size(), 32 + streams[0].size() + streams[1].size() + streams[2].size());
    unsigned long size = c.size();
    std::string out(size, '\0');
    ASSERT_EQ(other.LoadFile("c.bin", &out[0], &size), ZKPRESULT_OK);
    EXPECT_EQ(out, c);
}

TEST_F(PackageCompact, DataNotReplacedIsRolledBackAtTheNextOpen) {
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    std::string index = IndexBytes();
    // As left by a run stopped between writing the new index and replacing the data file.
    WriteFileBytes(dir / "pack.zpi.NEW", "an index that belongs to the unfinished data file");
    WriteFileBytes(dir / "pack.zpd.NEW", "unfinished");
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_FALSE(Exists("pack.zpi.NEW"));
    EXPECT_EQ(IndexBytes(), index);
    EXPECT_EQ(Load("a.bin"), a);
}

// The open decides between the current index and a waiting one by what each describes: a
// waiting index whose blocks cover the data file after its header (in any member order, as
// a fresh build leaves them) takes the place of a current one that does not cover it in
// name order (as a compaction leaves it). An index with an empty free record (dropped as
// the index loads) covers no data file.
TEST(PackageWaitingIndex, TakesThePlaceOfAnIndexThatDoesNotDescribeTheData) {
    TempDir dir(true);
    const std::string base = dir.str();
    SetBaseDirs(base.c_str(), base.c_str());
    const std::string z = MakeBytes(4000, 5), a = MakeBytes(900, 6, false);
    std::string fresh, freshData, compacted, compactedData;
    {
        CZkPackage pkg;
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        for (const auto& [name, bytes] : {std::pair{"z.bin", z}, std::pair{"a.bin", a}}) {
            WriteFileBytes(dir / name, bytes);
            ASSERT_EQ(pkg.AddPath(name), ZKPRESULT_OK);  // z's block first
        }
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
        fresh = ReadFileBytes(dir / "pack.zpi");
        freshData = ReadFileBytes(dir / "pack.zpd");
        ASSERT_EQ(CompactToEnd(&pkg), ZKPRESULT_OK);  // a's block first
        compacted = ReadFileBytes(dir / "pack.zpi");
        compactedData = ReadFileBytes(dir / "pack.zpd");
    }
    ASSERT_EQ(freshData.size(), compactedData.size());
    ASSERT_NE(freshData, compactedData);
    std::string marked = compacted;
    PutU32At(marked, 44, 1);
    marked += std::string("\0\0\0\0\x20\0\0\0", 8);  // an empty span at the data header's end

    const struct {
        const char* what;
        const std::string& data;
        const std::string* current;  // null: there is none
        const std::string& waiting;
        bool takesPlace;
    } cases[] = {
        {"a fresh build beside no index", freshData, nullptr, fresh, true},
        {"a fresh build beside an index with an empty free record", freshData, &marked, fresh,
         true},
        {"the compaction of a fresh build", compactedData, &fresh, compacted, true},
        {"a fresh build's index beside the compaction's", compactedData, &compacted, fresh, false},
    };
    for (const auto& c : cases) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            fs::remove(dir / "pack.zpi");
            if (c.current) WriteFileBytes(dir / "pack.zpi", *c.current);
            WriteFileBytes(dir / "pack.zpd", c.data);
            WriteFileBytes(dir / "pack.zpi.NEW", c.waiting);
            CZkPackage pkg;
            ASSERT_EQ(pkg.OpenPackage("pack", mode), ZKPRESULT_OK);
            EXPECT_EQ(fs::exists(dir / "pack.zpi.NEW"), !c.takesPlace);
            if (c.takesPlace) {
                EXPECT_EQ(ReadFileBytes(dir / "pack.zpi"), c.waiting);
            }
            for (const auto& [name, bytes] : {std::pair{"z.bin", z}, std::pair{"a.bin", a}}) {
                unsigned long size = bytes.size();
                std::string out(size, '\0');
                EXPECT_EQ(pkg.LoadFile(name, &out[0], &size), ZKPRESULT_OK) << name;
                EXPECT_EQ(out, bytes) << name;
            }
            fs::remove(dir / "pack.zpi.NEW");
        }
    }
    SetBaseDirs("", "");
}

// Members laid out out of name order: z.bin (two blocks), then gone.bin (removed, leaving a
// span), a.bin and k.bin; e.txt has no block. The order-keeping compaction copies them as the
// data file holds them.
class PackageCompactInDataOrder : public PackageFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("z.bin", members[0].second);
        AddMember("gone.bin", MakeBytes(7000, 9, false));
        AddMember("a.bin", members[1].second);
        AddMember("e.txt", "");
        AddMember("k.bin", members[2].second);
        ASSERT_EQ(pkg.RemoveFile("gone.bin"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
        ASSERT_FALSE(pkg.FreeList().empty());
        uint32_t previous = 0;
        for (const auto& member : members) {
            const PackageEntry* entry = pkg.FindEntry(member.first);
            for (int k = 0; k < entry->blockCount; ++k) {
                const BlockRecord& block = entry->blocks[k];
                ASSERT_GT(block.offset, previous) << member.first;  // the layout under test
                previous = block.offset;
                streams += DataBytes().substr(block.offset, block.storedSize);
            }
        }
    }
    bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(dir / name)); }
    // Runs the compaction to its end; the names of the members copied, in order.
    std::vector<std::string> CompactAll(int* result) {
        std::vector<std::string> names;
        unsigned long progress = 0;
        char name[260] = {0};
        while ((*result = ZkPackageCompactStepInDataOrder(&pkg, &progress, name)) == ZKPRESULT_OK)
            names.push_back(name);
        return names;
    }

    // In the data file's order.
    std::vector<std::pair<const char*, std::string>> members = {
        {"z.bin", MakeBytes(2097300, 3)}, {"a.bin", MakeBytes(4000, 4, false)}, {"k.bin", MakeBytes(900, 5, false)}};
    std::string streams;  // the members' stored blocks, in the data file's order
};

TEST_F(PackageCompactInDataOrder, KeepsTheMembersOrderBackToBack) {
    int result = 0;
    std::vector<std::string> copied = CompactAll(&result);
    ASSERT_EQ(result, ZKPRESULT_FINISHED);
    EXPECT_EQ(copied, (std::vector<std::string>{"e.txt", "z.bin", "a.bin", "k.bin"}));
    EXPECT_EQ(DataBytes(), IndexBytes().substr(0, 32) + streams);
    EXPECT_EQ(U32At(IndexBytes(), 44), 0u);  // no free records
    EXPECT_TRUE(pkg.FreeList().empty());
    EXPECT_FALSE(Exists("pack.zpd.NEW") || Exists("pack.zpi.NEW"));
    for (const auto& member : members) EXPECT_EQ(Load(member.first), member.second) << member.first;
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 4);
    for (const auto& member : members) EXPECT_EQ(Load(member.first), member.second) << member.first;
    EXPECT_EQ(Load("e.txt"), "");
}

TEST_F(PackageCompactInDataOrder, StepOfTheOtherKindLeavesTheCompactionUnderWay) {
    unsigned long progress = 0;
    char name[260] = {0};
    ASSERT_EQ(ZkPackageCompactStepInDataOrder(&pkg, &progress, name), ZKPRESULT_OK);
    EXPECT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_INVALIDARG);
    EXPECT_TRUE(Exists("pack.zpd.NEW"));
    int result = 0;
    CompactAll(&result);
    ASSERT_EQ(result, ZKPRESULT_FINISHED);
    EXPECT_EQ(DataBytes(), IndexBytes().substr(0, 32) + streams);
    // And the other way round: a name-order compaction is not continued in the data's order.
    ASSERT_EQ(pkg.CompactStep(&progress, name), ZKPRESULT_OK);
    EXPECT_EQ(ZkPackageCompactStepInDataOrder(&pkg, &progress, name), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(ZkPackageCompactStepInDataOrder(nullptr, &progress, name), ZKPRESULT_INVALIDARG);
}

TEST_F(PackageCompactInDataOrder, IndexNotReplacedIsFinishedAtTheNextOpen) {
    fs::remove(dir / "pack.zpi");
    fs::create_directories(dir / "pack.zpi/held");  // the index cannot be replaced
    int result = 0;
    CompactAll(&result);
    EXPECT_EQ(result, ZKPRESULT_WRITEFAILED);
    ASSERT_TRUE(Exists("pack.zpi.NEW"));
    fs::remove_all(dir / "pack.zpi");
    // The waiting index, out of name order, describes the new data file and takes its place.
    CZkPackage other;
    ASSERT_EQ(other.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_FALSE(Exists("pack.zpi.NEW"));
    EXPECT_EQ(DataBytes(), IndexBytes().substr(0, 32) + streams);
    for (const auto& member : members) {
        unsigned long size = static_cast<unsigned long>(member.second.size());
        std::string out(size, '\0');
        ASSERT_EQ(other.LoadFile(member.first, &out[0], &size), ZKPRESULT_OK) << member.first;
        EXPECT_EQ(out, member.second) << member.first;
    }
}
