// Building packages: span reuse, directory trees, the index write, concurrent readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "package/CMyBufferManage.h"
#include "support/PackageFixture.h"

namespace fs = std::filesystem;

using PackageBuild = PackageFixture;

namespace {
// Bytes whose level-3 stream is exactly streamSize long (random bytes are stored as is).
std::string BytesWithStream(size_t streamSize, unsigned seed) {
    // The stream is 11 bytes longer than random bytes stored as is, so a 300-byte stream needs 289
    // bytes of input. Callers rely on the exact length for their offsets; streamSize must be at
    // least 11, or the unsigned subtraction wraps.
    std::string bytes = MakeBytes(streamSize - 11, seed, false);
    EXPECT_EQ(LibraryStream(bytes).size(), streamSize);
    return bytes;
}
}  // namespace

TEST_F(PackageBuild, BestFitTakesTheSmallestSpanFromASavedIndex) {
    // Each case gives a stream length and the free spans left, as size and offset. A 300-byte
    // stream uses up the span at 532; 250 bytes leave 50 free at 532 + 250 = 782; 600 bytes fit in
    // no span and leave all four.
    struct Case {
        size_t stream;
        std::vector<FreeRecord> after;
    } cases[] = {
        {300, {{500, 32, true}, {300, 832, true}, {100, 1132, true}}},
        {250, {{500, 32, true}, {50, 782, true}, {300, 832, true}, {100, 1132, true}}},
        {600, {{500, 32, true}, {300, 532, true}, {300, 832, true}, {100, 1132, true}}},
    };
    for (const Case& c : cases) {
        // An index without members whose four free spans cover the data file after its header.
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        std::string index = IndexBytes();
        const uint32_t spans[4][2] = {{500, 32}, {300, 532}, {300, 832}, {100, 1132}};
        // The index holds its free span count at byte 44, and the 8-byte span records, size before
        // offset, end the file. The count must match the four records appended below.
        PutU32At(index, 44, 4);
        for (const auto& span : spans) {
            index.append(8, '\0');
            PutU32At(index, index.size() - 8, span[0]);
            PutU32At(index, index.size() - 4, span[1]);
        }
        WriteFileBytes(dir / "pack.zpi", index);
        WriteFileBytes(dir / "pack.zpd", DataBytes() + std::string(1200, '\0'));

        ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
        std::string bytes = BytesWithStream(c.stream, unsigned(c.stream));
        AddMember("new.bin", bytes);
        // A stream longer than the largest span, 500, is appended at 32 + 1200 = 1232. Otherwise a
        // 300-byte span wins over the 500-byte one, though that comes first, and of the two equal
        // ones the lower offset is taken.
        uint32_t expectedOffset = c.stream > 500 ? 1232 : 532;
        EXPECT_EQ(pkg.FindEntry("new.bin")->blocks[0].offset, expectedOffset) << c.stream;
        const auto& free = pkg.FreeList();
        ASSERT_EQ(free.size(), c.after.size()) << c.stream;
        for (size_t i = 0; i < free.size(); ++i) {
            EXPECT_EQ(free[i].size, c.after[i].size) << c.stream << " " << i;
            EXPECT_EQ(free[i].offset, c.after[i].offset) << c.stream << " " << i;
        }
        EXPECT_EQ(Load("new.bin"), bytes);
    }
}

TEST_F(PackageBuild, FreedSpansWaitForTheIndexThatDropsThem) {
    std::string first = BytesWithStream(400, 1), second = BytesWithStream(400, 2);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("a.bin", first);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    const uint32_t oldOffset = pkg.FindEntry("a.bin")->blocks[0].offset;

    // The replace frees a.bin's block, which the index on disk still references.
    AddMember("a.bin", second);
    ASSERT_EQ(pkg.FreeList().size(), 1u);
    EXPECT_FALSE(pkg.FreeList()[0].reusable);
    EXPECT_NE(pkg.FindEntry("a.bin")->blocks[0].offset, oldOffset);
    // The old package on disk still reads its old bytes.
    CZkPackage reader;
    // A second package object reads the files as they are on disk, where the index still lists the
    // first block. Had the replace written over that block, this reader would get wrong bytes.
    ASSERT_EQ(reader.OpenPackage("pack", 0), ZKPRESULT_OK);
    unsigned long size = first.size();
    std::string out(size, '\0');
    ASSERT_EQ(reader.LoadFile("a.bin", &out[0], &size), ZKPRESULT_OK);
    EXPECT_EQ(out, first);

    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    EXPECT_TRUE(pkg.FreeList()[0].reusable);
    // The saved index no longer refers to the old block, so its span may be taken. Another
    // 400-byte stream fills it exactly, which leaves no remainder in the free list.
    AddMember("b.bin", BytesWithStream(400, 3));
    EXPECT_EQ(pkg.FindEntry("b.bin")->blocks[0].offset, oldOffset);
    EXPECT_TRUE(pkg.FreeList().empty());
}

TEST_F(PackageBuild, ReplacedMemberFreesItsBlocksInOrder) {
    // One byte more than a block of 2097152, so the member has two blocks and the replace must
    // free two spans.
    std::string big = MakeBytes(2097153, 4);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("Big.bin", big);
    const PackageEntry* old = pkg.FindEntry("big.bin");
    const BlockRecord b0 = old->blocks[0], b1 = old->blocks[1];
    AddMember("big.bin", "small now");
    ASSERT_EQ(pkg.FreeList().size(), 2u);
    EXPECT_EQ(pkg.FreeList()[0].offset, b0.offset);
    EXPECT_EQ(pkg.FreeList()[0].size, b0.storedSize);
    EXPECT_EQ(pkg.FreeList()[1].offset, b1.offset);
    EXPECT_EQ(pkg.GetFileCount(), 1);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    std::string index = IndexBytes();
    EXPECT_EQ(U32At(index, 44), 2u);
    // Two 8-byte free records close the index: b0's size is 16 bytes before the end, its offset 12
    // before the end, and b1's record takes the last 8.
    EXPECT_EQ(U32At(index, index.size() - 16), b0.storedSize);
    EXPECT_EQ(U32At(index, index.size() - 12), b0.offset);
    EXPECT_EQ(Load("big.bin"), "small now");
}

TEST_F(PackageBuild, AddPathOfATreeSkipsDotDirectories) {
    WriteFileBytes(dir / "data/x.txt", "x");
    WriteFileBytes(dir / "data/Sub/Y.txt", "yy");
    WriteFileBytes(dir / "data/.svn/entries", "svn");
    WriteFileBytes(dir / "data/.cfg", "cfg");
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.AddPath("data"), ZKPRESULT_OK);
    // Only the directory with a leading dot is left out: the file .cfg is added, so three of the
    // four files become members.
    EXPECT_EQ(pkg.GetFileCount(), 3);
    EXPECT_EQ(Load("data/x.txt"), "x");
    EXPECT_EQ(Load("data/sub/y.txt"), "yy");
    EXPECT_EQ(Load("data/.cfg"), "cfg");
    EXPECT_FALSE(pkg.CheckFile("data/.svn/entries", nullptr));
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);  // modified: writes the index
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 3);
}

// Linux only: writes to /dev/full fail.
#if defined(__linux__)
TEST_F(PackageBuild, FailedIndexWriteKeepsTheOldIndex) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("a.txt", "first");
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    std::string before = IndexBytes();
    AddMember("b.txt", "second");
    fs::create_symlink("/dev/full", dir / "pack.zpi.tmp");  // every flush fails
    EXPECT_EQ(pkg.SaveIndex(), ZKPRESULT_WRITEFAILED);
    EXPECT_EQ(IndexBytes(), before);
    // Looks at the link itself, not its target: the failed save must have removed it, or the next
    // save would write to the full device again.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "pack.zpi.tmp")));
    // The change is still pending and a later write succeeds.
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(Load("b.txt"), "second");
}
#endif

TEST_F(PackageBuild, IndexThatCannotBeReplacedIsAWriteFailure) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    fs::create_directories(dir / "pack.zpi/held");  // a directory stands in the index's place
    EXPECT_EQ(pkg.SaveIndex(), ZKPRESULT_WRITEFAILED);
    // Here the temporary file can be written and only its move over the index fails, so the
    // cleanup has to cover that step too.
    EXPECT_FALSE(fs::exists(dir / "pack.zpi.tmp"));
}

// WriteDataHeader also serves a stdio stream: the 32 bytes it writes there are the ones
// that begin the package's data file; a closed package writes nothing.
TEST_F(PackageBuild, DataHeaderWrittenToAStreamMatchesTheDataFile) {
    const std::string path = dir / "header.bin";
    FILE* stream = zkplat::FileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(pkg.WriteDataHeader(stream));
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("a.txt", "first");
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    EXPECT_FALSE(pkg.WriteDataHeader(nullptr));
    EXPECT_TRUE(pkg.WriteDataHeader(stream));
    ASSERT_EQ(zkplat::FileClose(stream), 0);
    const std::string written = ReadFileBytes(path);
    // Exactly one header in the file also shows that the refused call on the closed package wrote
    // nothing to the stream.
    ASSERT_EQ(written.size(), kDataHeaderSize);
    EXPECT_EQ(written, ReadFileBytes(dir / "pack.zpd").substr(0, kDataHeaderSize));
}

TEST_F(PackageBuild, ThreadsReadDifferentMembersAtOnce) {
    const int kThreads = 4;
    std::vector<std::string> contents;
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    for (int t = 0; t < kThreads; ++t) {
        // Each member is over 2097152 bytes, so it has the two blocks read below, and its own
        // length and seed make bytes from another member show up as a mismatch.
        contents.push_back(MakeBytes(2500000 + t * 1000, 100 + t));
        AddMember("m" + std::to_string(t), contents.back());
    }
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string name = "m" + std::to_string(t);
            std::string out(contents[t].size(), '\0');
            for (int round = 0; round < 5; ++round) {
                unsigned long size = out.size();
                if (pkg.LoadFile(name.c_str(), &out[0], &size) != ZKPRESULT_OK || out != contents[t])
                    ++mismatches[t];
                for (int k = 0; k < 2; ++k) {
                    CUncompBlockInfo info;
                    // For m0, block 1 starts at 2097152 and holds the remaining 402848 bytes;
                    // start and size select the part of the contents to compare.
                    if (pkg.ReadBlock(name.c_str(), k, info) != ZKPRESULT_OK ||
                        contents[t].compare(info.start, info.size,
                                            reinterpret_cast<char*>(info.data), info.size) != 0)
                        ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

TEST(CMyBufferManage, RunsShareChunksAndLongRunsGetTheirOwn) {
    // Records of 12 bytes, 10 to a chunk, so a chunk is 120 bytes.
    CMyBufferManage pool(12, 10);
    EXPECT_EQ(pool.Alloc(0), nullptr);
    auto* first = static_cast<unsigned char*>(pool.Alloc(3));
    auto* own = static_cast<unsigned char*>(pool.Alloc(25));  // longer than a chunk
    auto* second = static_cast<unsigned char*>(pool.Alloc(3));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(second, first + 36);  // the current chunk goes on after the long run
    // Both areas are filled before the last byte of the long run is checked: 299 cut to a byte is
    // 43, and the 0xAB of the short runs would show there if they overlapped it.
    for (int i = 0; i < 25 * 12; ++i) own[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 6 * 12; ++i) first[i] = 0xAB;
    EXPECT_EQ(own[25 * 12 - 1], static_cast<unsigned char>(25 * 12 - 1));
    // Four records are left, and a run must leave more than it takes: a new chunk.
    auto* third = static_cast<unsigned char*>(pool.Alloc(4));
    EXPECT_TRUE(third < first || third >= first + 120);
    pool.FreeAll();
    EXPECT_NE(pool.Alloc(1), nullptr);
}
