// The pak system through the exported functions: setup from a game directory, the pak table,
// and pak files served by the file API next to packages and sibling archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FileApiFixture.h"
#include "support/PakGame.h"

namespace {

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const std::string kOne = MakeBytes(100, 3);

class PakApi : public FileApiFixture {
protected:
    PakApi() : game(root / "game") {}

    // The two paks of the index, and a download list naming the first.
    void WriteGame(const std::string& list = "a01.pak[1]\nnotes.txt[2]\na02.pak\n") {
        ASSERT_TRUE(WritePakGame(game, {{"a01.pak", {{"a/one.txt", kOne}}},
                                        {"a02.pak", {{"b/two.txt", "two from the pak"}}}}));
        WriteFileBytes(game + "/pak/localdownloadlist.dat", list);
    }
    int TableIndexOf(const char* pakName) {
        for (int i = 0; i < GetPakCount(); ++i)
            if (std::string(GetPakName(i)) == pakName) return i;
        return -1;
    }
    std::string log() const { return ReadTodaysLog(root.str()); }

    std::string game;
};

}  // namespace

TEST_F(PakApi, SetupMarksTheListedPaksReady) {
    WriteGame();
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    ASSERT_EQ(GetPakCount(), 2);
    // Only a01.pak is listed with '[' and the extension ".pak".
    int ready = -1;
    for (int i = 0; i < 2; ++i) {
        if (GetPakIsReady(i)) ready = i;
        else EXPECT_STREQ(GetPakName(i), "");
    }
    ASSERT_NE(ready, -1);
    EXPECT_STREQ(GetPakName(ready), "a01.pak");
    EXPECT_EQ(GetPakPath(ready), game + "\\pak");
    EXPECT_EQ(PakPackManagerGet()->GetPakState("a01.pak"), 1);
    EXPECT_EQ(PakPackManagerGet()->GetPakState("a02.pak"), 2);
    // GetPak(i) follows the pak-name hashes.
    EXPECT_EQ(ready, FileNameHash("a01.pak") < FileNameHash("a02.pak") ? 0 : 1);
    EXPECT_EQ(log(), "");
}

TEST_F(PakApi, FilesOfReadyPaksThroughTheFileApi) {
    WriteGame();
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    EXPECT_TRUE(ZkFCheck("a/one.txt", FILETYPE_ANY));
    EXPECT_TRUE(ZkFCheck("a/one.txt", FILETYPE_PACKED));
    EXPECT_FALSE(ZkFCheck("a/one.txt", FILETYPE_DISK));
    EXPECT_FALSE(ZkFCheck("b/two.txt", FILETYPE_ANY));  // its pak is not ready

    void* handle = nullptr;
    ASSERT_EQ(ZkFOpen("a/one.txt", handle), ZKPRESULT_OK);
    EXPECT_EQ(ZkFGetLen(handle), 100u);
    char buffer[16];
    ASSERT_TRUE(ZkFSeek(handle, 95, ZKSEEKMODE_SET));
    EXPECT_EQ(ZKFRead(buffer, 1, 10, handle), 5);
    EXPECT_EQ(std::string(buffer, 5), kOne.substr(95));
    EXPECT_EQ(ZKFRead(buffer, 1, 10, handle), 0);
    EXPECT_TRUE(ZkFIsEof(handle));
    ASSERT_TRUE(ZkFSeek(handle, -10, ZKSEEKMODE_END));
    EXPECT_EQ(ZkFTell(handle), 90u);
    EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK);
    EXPECT_EQ(ZkFClose(handle), ZKPRESULT_NOTOPEN);

    void* block = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(ZkFDump("a/one.txt", block, size), ZKPRESULT_OK);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), kOne);
    ZkFUndump(block);
}

// A pak that arrives while the program runs: its files come from the sibling until the
// host reports the pak, and from the pak from its first use on.
TEST_F(PakApi, PakMadeReadyLaterIsServedOnFirstUse) {
    WriteGame();
    Archive(2, "late.wdf", {{"b/two.txt", "two from the sibling"}});
    ASSERT_EQ(ZkPackagesOpen("late.wdf"), ZKPRESULT_OK);
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    EXPECT_EQ(OpenAndRead("b/two.txt"), "two from the sibling");
    IPakPackManager* manager = PakPackManagerGet();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->AddDownloadedPak((game + "\\pak").c_str(), "a02.pak"), 0);
    EXPECT_EQ(OpenAndRead("b/two.txt"), "two from the pak");
    EXPECT_EQ(manager->AddDownloadedPak((game + "\\pak").c_str(), "a02.pak"), 1);
    EXPECT_TRUE(GetPakIsReady(TableIndexOf("a02.pak")));
}

// The pak is found through the normalised name and then asked for the name as spelled:
// a case mismatch is final, the sibling that holds the name is not asked.
TEST_F(PakApi, CaseMismatchInALoadedPakDoesNotReachTheSibling) {
    WriteGame();
    Archive(2, "same.wdf", {{"a/one.txt", "sibling"}});
    ASSERT_EQ(ZkPackagesOpen("same.wdf"), ZKPRESULT_OK);
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("A/ONE.TXT", handle), ZKPRESULT_OPENFAILED);
    void* block = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(ZkFDump("A/ONE.TXT", block, size), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(CountOf(log(), "Error: Can't get file size from pak. A/ONE.TXT -- "), 1u);
    EXPECT_EQ(CountOf(log(), "Error: Can't get file size from pak when dump. A/ONE.TXT -- "), 1u);
    EXPECT_EQ(OpenAndRead("a/one.txt"), kOne);
}

TEST_F(PakApi, SetupFailures) {
    std::string good = IndexOf({{"a01.pak", {{"a/one.txt", ""}}}}).Bytes();
    struct Case {
        const char* what;
        std::string index;  // empty: no index file
        const char* line;
    } cases[] = {
        {"no index", "", "Error: Can't open the index file: "},
        {"pak name without its zero",
         Le32(31) + Le32(0) + Le32(1) + Le32(1) + Le32(0) + Le32(1) + "a01.pak",
         "Error: The format of index file is bad: "},
        {"file record past the end",
         Le32(static_cast<uint32_t>(good.size() - 3)) + good.substr(4, good.size() - 7),
         "Error: The format of index file is bad: "},
        {"more pak records than the total",
         good.substr(0, 12) + Le32(0) + good.substr(16), "Error: The format of index file is bad: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir gameDir;
        if (!c.index.empty()) WritePakIndexBytes(gameDir.str(), c.index);
        ASSERT_TRUE(WritePak(gameDir.str() + "/pak", {"a01.pak", {{"a/one.txt", "x"}}}));
        WriteFileBytes(gameDir.str() + "/pak/localdownloadlist.dat", "a01.pak[1]\n");
        EXPECT_FALSE(SetupPakManager(gameDir.str().c_str()));
        std::string text = log();
        EXPECT_EQ(CountOf(text, c.line), 1u) << text;
        EXPECT_EQ(CountOf(text, "Error: SetupPakManager can't open pak_index.dat -- "), 1u);
        EXPECT_FALSE(PakPackManagerGet()->IsSetUp());
        EXPECT_EQ(GetPakCount(), 0);
        void* handle = nullptr;
        EXPECT_EQ(ZkFOpen("a/one.txt", handle), ZKPRESULT_NOTFOUND);
        ZkPackagesShutdown();
        std::filesystem::remove_all(root / "debug");  // each case reads its own lines
    }
}

TEST_F(PakApi, WithoutADownloadListNoPakIsReady) {
    WriteGame();
    std::remove((game + "/pak/localdownloadlist.dat").c_str());
    EXPECT_FALSE(SetupPakManager(game.c_str()));
    ASSERT_EQ(GetPakCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(GetPakIsReady(i));
        EXPECT_STREQ(GetPakName(i), "");
        EXPECT_STREQ(GetPakPath(i), "");
    }
    EXPECT_TRUE(PakPackManagerGet()->IsSetUp());
    EXPECT_EQ(log(), "");
    // Set up once: a second setup fails and changes nothing.
    EXPECT_FALSE(SetupPakManager(game.c_str()));
    EXPECT_EQ(CountOf(log(), "Error: SetupPakManager setup Pak manager failed! -- "), 1u);
    EXPECT_EQ(GetPakCount(), 2);
}

TEST_F(PakApi, LoadPakImmediateAndTheDescriptorStatus) {
    DumpFileDescMgrStatus();  // before setup there is no pool
    EXPECT_EQ(log(), "");
    WriteGame("a01.pak[1]\na02.pak[2]\n");
    std::remove((game + "/pak/a02.pak").c_str());
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    int one = TableIndexOf("a01.pak"), two = TableIndexOf("a02.pak");
    ASSERT_TRUE(one != -1 && two != -1);
    EXPECT_EQ(GetPak(one)->GetFileCount(), 0u);
    LoadPakImmediate(one);
    EXPECT_EQ(GetPak(one)->GetFileCount(), 1u);
    LoadPakImmediate(two);
    LoadPakImmediate(two);
    EXPECT_EQ(PakPackManagerGet()->GetPakState("a02.pak"), -1);
    EXPECT_EQ(CountOf(log(), "Error: Can't load pak to package, Load failed! " + game +
                                 "\\pak/a02.pak -- "),
              1u);
    DumpFileDescMgrStatus();
    EXPECT_EQ(CountOf(log(), "FileDescriptorMgr.DumpStatus: \n\tOpen File Count:1\n"), 1u)
        << log();
}

// The index functions take the host's index: one outside the table gives nothing.
TEST_F(PakApi, IndexesOutsideThePakTable) {
    EXPECT_EQ(GetPakCount(), 0);
    EXPECT_EQ(GetPak(0), nullptr);
    WriteGame();
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(GetPak(index), nullptr);
        EXPECT_STREQ(GetPakName(index), "");
        EXPECT_STREQ(GetPakPath(index), "");
        EXPECT_FALSE(GetPakIsReady(index));
        LoadPakImmediate(index);
    }
}

// Paths are built in 260-character buffers; one that does not fit is not cut to some other
// file's name but treated as missing.
TEST_F(PakApi, PathsThatDoNotFitAreNotCut) {
    // G + "\\PXCategroy\\pak_index.dat" has 259 characters, the download list path 260.
    if (root.str().size() > 200) GTEST_SKIP() << "temporary directory too long: " << root.str();
    game = root.str() + "/" + std::string(234 - root.str().size() - 1, 'g');
    ASSERT_EQ(game.size(), 234u);
    WriteGame();
    std::filesystem::rename(game + "/pak/localdownloadlist.dat",
                            game + "/pak/localdownloadlist.da");  // the cut name
    EXPECT_FALSE(SetupPakManager(game.c_str()));
    EXPECT_EQ(GetPakCount(), 2);
    EXPECT_FALSE(GetPakIsReady(0) || GetPakIsReady(1));
    ZkPackagesShutdown();

    game += "g";  // now the index path is 260 characters long
    WriteGame();
    EXPECT_FALSE(SetupPakManager(game.c_str()));
    EXPECT_EQ(CountOf(log(), "Error: Can't open the index file: " + game), 1u);
}

// The pool keys a pack's stream by the hash of its path, and these two paths of the game
// directory "game" share it: each pak still reads its own file.
TEST_F(PakApi, PaksWhosePathsShareAHashReadTheirOwnFiles) {
    const std::string first = "cfm18qul.pak", second = "cejnqatqvv.pak";
    ASSERT_EQ(FileNameHash(("game\\pak\\" + first).c_str()),
              FileNameHash(("game\\pak\\" + second).c_str()));
    const std::string other = MakeBytes(300, 9);
    ASSERT_TRUE(WritePakGame("game", {{first, {{"a/first.bin", kOne}}},
                                      {second, {{"b/second.bin", other}}}}));
    WriteFileBytes("game/pak/localdownloadlist.dat", first + "[1]\n" + second + "[2]\n");
    ASSERT_TRUE(SetupPakManager("game"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ExpectDump("a/first.bin", kOne.c_str());
        ExpectDump("b/second.bin", other.c_str());
        ExpectDump("b/second.bin", other.c_str());
        ExpectDump("a/first.bin", kOne.c_str());
    }
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(ZkFOpen("b/second.bin", b), ZKPRESULT_OK);
    ASSERT_EQ(ZkFOpen("a/first.bin", a), ZKPRESULT_OK);
    EXPECT_EQ(ReadRest(a), kOne);
    EXPECT_EQ(ReadRest(b), other);
    EXPECT_EQ(ZkFClose(a), ZKPRESULT_OK);
    EXPECT_EQ(ZkFClose(b), ZKPRESULT_OK);
    EXPECT_EQ(log(), "");
}

// A pak reported again (by a host's downloader, say) changes the record's texts, but the
// texts handed out before stay as they were: the same name keeps its characters, and a
// directory given before comes back as the text it was.
TEST_F(PakApi, PakTextsHandedOutStayValidWhenThePakIsReportedAgain) {
    WriteGame();
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    int i = TableIndexOf("a01.pak");
    ASSERT_NE(i, -1);
    const char* name = GetPakName(i);
    const char* path = GetPakPath(i);
    const std::string firstPath = game + "\\pak";
    IPakPackManager* manager = PakPackManagerGet();
    for (const std::string& directory : {std::string("x"), firstPath + "-and-more", firstPath}) {
        SCOPED_TRACE(directory);
        ASSERT_EQ(manager->AddDownloadedPak(directory.c_str(), "a01.pak"), 0);
        EXPECT_EQ(GetPakName(i), name);
        EXPECT_STREQ(name, "a01.pak");
        EXPECT_STREQ(path, firstPath.c_str());
        EXPECT_STREQ(GetPakPath(i), directory.c_str());
    }
    EXPECT_EQ(GetPakPath(i), path);
    EXPECT_EQ(OpenAndRead("a/one.txt"), kOne);
}

// One thread reports a pak again and again with two directories while another reads the
// table's texts: every text read is one of the two, whole.
TEST_F(PakApi, ReportingAPakWhileAnotherThreadReadsItsTexts) {
    WriteGame();
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    int i = TableIndexOf("a01.pak");
    ASSERT_NE(i, -1);
    const std::string directories[2] = {game + "\\pak", game + "/pak/"};
    IPakPackManager* manager = PakPackManagerGet();
    int wrong = 0;
    std::thread reader([&] {
        for (int n = 0; n < 20000; ++n) {
            std::string path = GetPakPath(i), name = GetPakName(i);
            if ((path != directories[0] && path != directories[1]) || name != "a01.pak") ++wrong;
        }
    });
    for (int n = 0; n < 20000; ++n) manager->AddDownloadedPak(directories[n % 2].c_str(), "a01.pak");
    reader.join();
    EXPECT_EQ(wrong, 0);
}
