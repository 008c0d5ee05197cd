// A running client sees paks arrive: RefreshDownloadedPaks reads the download list again and
// makes the newly listed paks ready; FindPakOfFile tells which pak holds a name.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/platform_faults.h"
#include "support/FileApiFixture.h"
#include "support/PakGame.h"

namespace {

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string PakName(int i) { return "p" + std::to_string(100 + i) + ".pak"; }
std::string FileOf(int i) { return "data/f" + std::to_string(i) + ".bin"; }
std::string BytesOf(int i) { return MakeBytes(300 + 97 * i, static_cast<unsigned>(i)); }

class PakRefresh : public FileApiFixture {
protected:
    PakRefresh() : game(root / "game"), list(root / "game/pak/localdownloadlist.dat") {}

    // paks p100.pak ... each holding one file; the list is left to the test.
    void WriteGame(int paks) {
        std::vector<PakLayout> layout;
        for (int i = 0; i < paks; ++i) layout.push_back({PakName(i), {{FileOf(i), BytesOf(i)}}});
        ASSERT_TRUE(WritePakGame(game, layout));
    }
    void Append(const std::string& line) {
        std::ofstream out(list, std::ios::binary | std::ios::app);
        out << line;
    }
    int TableIndexOf(const std::string& pakName) {
        for (int i = 0; i < GetPakCount(); ++i)
            if (GetPakName(i) == pakName) return i;
        return -1;
    }
    std::string log() const { return ReadTodaysLog(root.str()); }

    std::string game;
    std::string list;
};

}  // namespace

TEST_F(PakRefresh, MakesReadyWhatIsAppendedAndCountsEachPakOnce) {
    WriteGame(3);
    EXPECT_EQ(RefreshDownloadedPaks(), -1);  // not set up yet
    // No list yet: the manager is set up with nothing ready.
    EXPECT_FALSE(SetupPakManager(game.c_str()));
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    ExpectDump(FileOf(0).c_str(), nullptr);

    Append(PakName(0) + "[1 x]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 1);
    ExpectDump(FileOf(0).c_str(), BytesOf(0).c_str());
    int index = TableIndexOf(PakName(0));
    ASSERT_NE(index, -1);
    EXPECT_TRUE(GetPakIsReady(index));
    EXPECT_EQ(GetPakPath(index), game + "\\pak");
    EXPECT_EQ(RefreshDownloadedPaks(), 0);

    // A line listed again, a line without '[' and one with another extension count for nothing.
    Append(PakName(0) + "[again]\n" + PakName(1) + "\n" + PakName(2) + ".txt[1]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    Append(PakName(1) + "[1]\n" + PakName(2) + "[2]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 2);
    ExpectDump(FileOf(2).c_str(), BytesOf(2).c_str());

    // A list that vanishes makes nothing unready.
    std::filesystem::remove(list);
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    ExpectDump(FileOf(1).c_str(), BytesOf(1).c_str());
    EXPECT_EQ(log(), "");

    ZkPackagesShutdown();
    EXPECT_EQ(RefreshDownloadedPaks(), -1);  // a new library instance, not set up
}

TEST_F(PakRefresh, AnUnchangedListIsNotReadAgain) {
    WriteGame(2);
    WriteFileBytes(list, PakName(0) + "[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    // The setup's read is the last one: unchanged since, the list is neither opened nor read.
    zkplat::faults::Arm(zkplat::kFaultOpen | zkplat::kFaultRead, 0);
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    unsigned unchanged = zkplat::faults::Calls();
    zkplat::faults::Disarm();
    EXPECT_EQ(unchanged, 0u);

    Append(PakName(1) + "[1]\n");
    zkplat::faults::Arm(zkplat::kFaultOpen | zkplat::kFaultRead, 0);
    EXPECT_EQ(RefreshDownloadedPaks(), 1);
    unsigned changed = zkplat::faults::Calls();
    zkplat::faults::Disarm();
    EXPECT_GT(changed, 0u);

    // A list put in place by a rename (as a writer replaces it whole) is a changed list, even
    // when it is as long as the one before.
    WriteGame(3);
    std::string other = root / "other.dat";
    WriteFileBytes(other, PakName(0) + "[1]\n");
    std::filesystem::rename(other, list);
    EXPECT_EQ(RefreshDownloadedPaks(), 0);  // read, but nothing new is ready
}

TEST_F(PakRefresh, UnknownNamesAreSkippedAndLoggedOnce) {
    WriteGame(1);
    WriteFileBytes(list, "");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    Append("zz.pak[1]\nzz[1]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    Append("zz.pak[2]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
    Append(PakName(0) + "[1]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 1);
    std::string text = log();
    EXPECT_EQ(CountOf(text, "Error: Can't load pak to package, not found pak map! zz.pak -- "), 1u) << text;
    EXPECT_EQ(CountOf(text, "not found pak map! zz -- "), 1u) << text;
    EXPECT_EQ(CountOf(text, "not found pak map!"), 2u) << text;
}

TEST_F(PakRefresh, FindPakOfFileNamesThePakAndWhetherItIsReady) {
    bool ready = true;
    EXPECT_EQ(FindPakOfFile(FileOf(0).c_str(), ready), -1);  // not set up
    EXPECT_FALSE(ready);
    WriteGame(2);
    WriteFileBytes(list, PakName(1) + "[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    struct Case {
        const char* name;
        int pak;  // -1: none
        bool ready;
    } cases[] = {
        {"data/f0.bin", 0, false},
        {"data/f1.bin", 1, true},
        {"DATA\\F1.BIN", 1, true},  // normalised as every lookup is
        {"data/f2.bin", -1, false},
        {"", -1, false},
        {nullptr, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        ready = !c.ready;
        int index = FindPakOfFile(c.name, ready);
        EXPECT_EQ(ready, c.ready);
        if (c.pak < 0) {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_GE(index, 0);
        ASSERT_LT(index, GetPakCount());
        EXPECT_EQ(GetPakIsReady(index), c.ready);
        // Only a ready pak has its name in the table.
        if (c.ready) EXPECT_EQ(index, TableIndexOf(PakName(c.pak)));
        else EXPECT_NE(index, TableIndexOf(PakName(1)));
        // The index is the one GetPak counts: that pack holds the file once loaded.
        if (c.ready) {
            LoadPakImmediate(index);
            unsigned long size = 0;
            EXPECT_TRUE(GetPak(index)->GetFileLoader()->GetFileSize(FileOf(c.pak).c_str(), &size));
            EXPECT_EQ(size, BytesOf(c.pak).size());
        }
    }
    // Once its pak is reported, the same name answers ready.
    Append(PakName(0) + "[1]\n");
    EXPECT_EQ(RefreshDownloadedPaks(), 1);
    int index = FindPakOfFile("data/f0.bin", ready);
    EXPECT_TRUE(ready);
    EXPECT_EQ(index, TableIndexOf(PakName(0)));
}

// One thread appends the paks' lines one at a time while readers refresh and read: every pak
// becomes ready exactly once over all refreshes, and every file read is byte for byte.
TEST_F(PakRefresh, ClientTableFillsAsAnotherThreadAppendsLines) {
    const int paks = 40;
    WriteGame(paks);
    WriteFileBytes(list, "");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    std::atomic<int> becameReady{0};
    std::atomic<bool> written{false};
    std::atomic<int> mismatches{0};
    std::thread writer([&] {
        for (int i = 0; i < paks; ++i) Append(PakName(i) + "[" + std::to_string(i) + "]\n");
        written = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::vector<bool> seen(paks, false);
            int left = paks;
            while (left > 0) {
                bool finished = written.load();
                int got = RefreshDownloadedPaks();
                if (got > 0) becameReady += got;
                for (int i = 0; i < paks; ++i) {
                    if (seen[i]) continue;
                    bool ready = false;
                    if (FindPakOfFile(FileOf(i).c_str(), ready) < 0) ++mismatches;
                    if (!ready) continue;
                    void* data = nullptr;
                    unsigned long size = 0;
                    if (ZkFDump(FileOf(i).c_str(), data, size) != ZKPRESULT_OK ||
                        std::string(static_cast<char*>(data), size) != BytesOf(i))
                        ++mismatches;
                    ZkFUndump(data);
                    seen[i] = true;
                    --left;
                }
                // Once everything is written, one more refresh must have made it all ready.
                if (finished && left > 0 && got == 0 && t == 0) {
                    bool all = true;
                    for (int i = 0; i < paks; ++i) all = all && GetPakIsReady(TableIndexOf(PakName(i)));
                    if (!all) {
                        ++mismatches;
                        break;
                    }
                }
            }
        });
    }
    writer.join();
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(becameReady.load(), paks);
    EXPECT_EQ(RefreshDownloadedPaks(), 0);
}
