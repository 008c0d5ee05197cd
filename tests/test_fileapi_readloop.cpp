// The read loop the README gives (chunks of 4 KiB, never more than what is left) reads every
// file of every store whole, while the usual fread-style loop of 4 KiB requests fails on the
// files that the package set serves when they are smaller than a request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileApiFixture.h"
#include "support/PakGame.h"

namespace {

// The README's loop.
std::string ReadWhole(void* handle) {
    std::string out;
    unsigned long length = ZkFGetLen(handle), done = 0;
    char chunk[4096];
    while (done < length) {
        unsigned long want = length - done < sizeof chunk ? length - done : sizeof chunk;
        int got = ZKFRead(chunk, 1, want, handle);
        if (got <= 0) break;
        out.append(chunk, static_cast<size_t>(got));
        done += static_cast<unsigned long>(got);
    }
    return out;
}

// Reading 4 KiB at a time until a read gives less, as with fread.
bool FreadLoopWorks(void* handle, const std::string& expected) {
    std::string out;
    char chunk[4096];
    for (;;) {
        int got = ZKFRead(chunk, 1, sizeof chunk, handle);
        if (got < 0) return false;
        out.append(chunk, static_cast<size_t>(got));
        if (got < static_cast<int>(sizeof chunk)) return out == expected;
    }
}

class ReadLoop : public FileApiFixture {};

}  // namespace

TEST_F(ReadLoop, TheReadmeLoopReadsEveryStoreWhole) {
    struct File {
        std::string name, bytes;
        bool freadLoopWorks;  // what the fread-style loop gives on the same file
    };
    // The big member crosses a block boundary of its package; 6000 bytes end mid-request.
    std::vector<File> files = {
        {"loose/small.txt", "tiny", false},        {"loose/mid.bin", MakeBytes(6000, 1), true},
        {"pkg/small.txt", "tiny too", false},      {"pkg/mid.bin", MakeBytes(6000, 2), false},
        {"pkg/big.bin", MakeBytes(2100000, 3, false), false},
        {"pak/small.txt", "in a pak", true},       {"pak/mid.bin", MakeBytes(6000, 4), true},
        {"wdf/small.txt", "in an archive", true},  {"wdf/mid.bin", MakeBytes(6000, 5), true}};
    Loose(2, files[0].name, files[0].bytes);
    Loose(2, files[1].name, files[1].bytes);
    Package(1, "game", {{files[2].name, files[2].bytes}, {files[3].name, files[3].bytes},
                        {files[4].name, files[4].bytes}});
    ASSERT_EQ(ZkPackagesOpen("game"), ZKPRESULT_OK);
    const std::string game = root / "game";
    ASSERT_TRUE(WritePakGame(game, {{"a01.pak", {{files[5].name, files[5].bytes},
                                                {files[6].name, files[6].bytes}}}}));
    WriteFileBytes(game + "/pak/localdownloadlist.dat", "a01.pak[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    Archive(1, "arc.wdf", {{files[7].name, files[7].bytes}, {files[8].name, files[8].bytes}});
    ASSERT_EQ(ZkPackagesOpen("arc.wdf"), ZKPRESULT_OK);

    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        void* handle = nullptr;
        ASSERT_EQ(ZkFOpen(file.name.c_str(), handle), ZKPRESULT_OK);
        EXPECT_EQ(ReadWhole(handle), file.bytes);
        ASSERT_EQ(ZkFClose(handle), ZKPRESULT_OK);
        ASSERT_EQ(ZkFOpen(file.name.c_str(), handle), ZKPRESULT_OK);
        EXPECT_EQ(FreadLoopWorks(handle, file.bytes), file.freadLoopWorks);
        ASSERT_EQ(ZkFClose(handle), ZKPRESULT_OK);
    }
}
