// ZkFListDir: the client's view of a directory over every store, with names shadowed across
// stores, checked against what ZkFOpen gives for each listed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FileApiFixture.h"
#include "support/PackageIndexBytes.h"
#include "support/PakGame.h"

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::string name;
    bool isDirectory;
    unsigned long length;
    ZKSTORE store;
    bool operator==(const Listed& o) const {
        return name == o.name && isDirectory == o.isDirectory && length == o.length && store == o.store;
    }
};

std::ostream& operator<<(std::ostream& out, const Listed& e) {
    return out << e.name << (e.isDirectory ? "/" : "") << " " << e.length << " store " << e.store;
}

bool Collect(void* context, const char* name, bool isDirectory, unsigned long length, ZKSTORE store) {
    static_cast<std::vector<Listed>*>(context)->push_back({name, isDirectory, length, store});
    return true;
}

ZKPRESULT List(const char* directory, std::vector<Listed>& out) {
    out.clear();
    return ZkFListDir(directory, &Collect, &out);
}

Listed File(const char* name, unsigned long length, ZKSTORE store) { return {name, false, length, store}; }
Listed Dir(const char* name, ZKSTORE store) { return {name, true, 0, store}; }

// Loose files under both base directories, two packages of different priority, a ready pak
// and one that is not, a sibling archive; most names are held by more than one store.
class ViewListDir : public FileApiFixture {
protected:
    void SetUp() override {
        Loose(2, "data/ui/panel.txt", "loose2");
        Loose(2, "data/shared.txt", "second!");
        fs::create_directories(Base(2) + "/data/ui/clash");  // a directory where a package has a file
        Loose(1, "data/shared.txt", "first");
        Loose(1, "data/ui/only1.txt", "one-only");
        Loose(1, "data/x/deep.txt", "deep");
        Package(1, "pk/hi", {{"data/ui/panel.txt", "packed-panel"},
                               {"data/ui/clash", "clash-member"},
                               {"data/ui/skin/a.bmp", "aa"},
                               {"data/map/m1.bin", "m1"},
                               {"data/map.txt", "maptxt"},
                               {"readme.txt", "read me!!!"}});
        Package(1, "pk/lo", {{"data/map/m1.bin", "other-m1"},
                               {"data/map/m2.bin", "m2"},
                               {"data/ui/skin/b.bmp", "bbb"}});
        ASSERT_EQ(ZkPackagesSetPriority("pk/hi.zpd", 16), ZKPRESULT_OK);
        ASSERT_EQ(ZkPackagesOpen("pk/lo"), ZKPRESULT_OK);
        ASSERT_EQ(ZkPackagesOpen("pk/hi.zpd"), ZKPRESULT_OK);  // opened later, searched first
        Archive(2, "sound.wdf", {{"snd/a.wav", "0123456789"}});
        ASSERT_EQ(ZkPackagesOpen("sound.wdf"), ZKPRESULT_OK);
        const std::string game = root / "game";
        std::vector<PakLayout> paks = {
            {"a01.pak", {{"data/map/m2.bin", "pak-m2"}, {"data/pak/p.txt", "pak-file"}, {"Data/Upper.txt", "up"}}},
            {"a02.pak", {{"data/pak/late.txt", "not on disk yet"}}}};
        ASSERT_TRUE(WritePakGame(game, paks));
        WriteFileBytes(game + "/pak/localdownloadlist.dat", "a01.pak[1]\n");
        SetupPakManager(game.c_str());
        ASSERT_TRUE(PakPackManagerGet()->IsSetUp());
    }
};

TEST_F(ViewListDir, EachNameOnceFromTheStoreThatOpensIt) {
    struct Case {
        const char* directory;
        std::vector<Listed> expected;
    };
    const std::vector<Case> cases = {
        // The sibling's "snd" is reached by name only; the archives are loose files themselves.
        {"",
         {Dir("data", ZKSTORE_LOOSE), Dir("pk", ZKSTORE_LOOSE), File("readme.txt", 10, ZKSTORE_PACKAGE),
          File("sound.wdf", 37, ZKSTORE_LOOSE)}},
        {"data",
         {Dir("map", ZKSTORE_PACKAGE), File("map.txt", 6, ZKSTORE_PACKAGE), Dir("pak", ZKSTORE_PAK),
          File("shared.txt", 7, ZKSTORE_LOOSE), Dir("ui", ZKSTORE_LOOSE), Dir("x", ZKSTORE_LOOSE)}},
        // clash is a directory under the second base directory: the file opens from a package.
        {"data/ui",
         {File("clash", 12, ZKSTORE_PACKAGE), File("only1.txt", 8, ZKSTORE_LOOSE),
          File("panel.txt", 6, ZKSTORE_LOOSE), Dir("skin", ZKSTORE_PACKAGE)}},
        {"DATA\\UI\\SKIN\\", {File("a.bmp", 2, ZKSTORE_PACKAGE), File("b.bmp", 3, ZKSTORE_PACKAGE)}},
        {"data/map", {File("m1.bin", 2, ZKSTORE_PACKAGE), File("m2.bin", 2, ZKSTORE_PACKAGE)}},
        // late.txt's pak is not ready; Data/Upper.txt cannot be opened by its normalised name.
        {"data/pak", {File("p.txt", 8, ZKSTORE_PAK)}},
        {"data/x", {File("deep.txt", 4, ZKSTORE_LOOSE)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        std::vector<Listed> got;
        ASSERT_EQ(List(c.directory, got), ZKPRESULT_OK);
        EXPECT_EQ(got, c.expected);
        // Every listed file opens with the listed length: the store that answers ZkFOpen.
        for (const Listed& e : got) {
            if (e.isDirectory) continue;
            std::string dir = c.directory;
            std::string full = dir.empty() ? e.name : (dir.back() == '\\' ? dir : dir + "/") + e.name;
            EXPECT_EQ(OpenAndRead(full.c_str()).size(), e.length) << full;
        }
    }
}

TEST_F(ViewListDir, MissingDirectoriesAndBadArguments) {
    std::vector<Listed> got;
    for (const char* missing : {"snd", "nothing", "data/ui/panel.txt", "data/pak/late"})
        EXPECT_EQ(List(missing, got), ZKPRESULT_NOTFOUND) << missing;
    EXPECT_EQ(List(nullptr, got), ZKPRESULT_OK);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(ZkFListDir("data", nullptr, nullptr), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(List(std::string(260, 'a').c_str(), got), ZKPRESULT_INVALIDARG);
    // The callback ends the listing by returning false.
    int calls = 0;
    auto once = [](void* context, const char*, bool, unsigned long, ZKSTORE) {
        ++*static_cast<int*>(context);
        return false;
    };
    EXPECT_EQ(ZkFListDir("data", once, &calls), ZKPRESULT_OK);
    EXPECT_EQ(calls, 1);
}

TEST_F(ViewListDir, LooseFilesThatComeAndGoAreSeenAtTheNextListing) {
    std::vector<Listed> got;
    Loose(1, "data/x/new.txt", "fresh");
    ASSERT_EQ(List("data/x", got), ZKPRESULT_OK);
    EXPECT_EQ(got, (std::vector<Listed>{File("deep.txt", 4, ZKSTORE_LOOSE), File("new.txt", 5, ZKSTORE_LOOSE)}));
    // The loose panel goes: the package's member answers from now on.
    fs::remove(Base(2) + "/data/ui/panel.txt");
    ASSERT_EQ(List("data/ui", got), ZKPRESULT_OK);
    EXPECT_EQ(got[2], File("panel.txt", 12, ZKSTORE_PACKAGE));
    fs::remove_all(Base(1) + "/data/x");
    EXPECT_EQ(List("data/x", got), ZKPRESULT_NOTFOUND);
}

TEST_F(ViewListDir, LooseNamesAreListedNormalised) {
    Loose(2, "data/x/Mixed.TXT", "mixed");
    std::vector<Listed> got;
    ASSERT_EQ(List("data/x", got), ZKPRESULT_OK);
    EXPECT_EQ(got, (std::vector<Listed>{File("deep.txt", 4, ZKSTORE_LOOSE), File("mixed.txt", 5, ZKSTORE_LOOSE)}));
    // A directory stored in mixed case is listed, and its files open, by the normalised names.
    Loose(1, "Mixed/Case/Inner.Txt", "inner");
    ASSERT_EQ(List("", got), ZKPRESULT_OK);
    EXPECT_NE(std::find(got.begin(), got.end(), Dir("mixed", ZKSTORE_LOOSE)), got.end());
    ASSERT_EQ(List("mixed/case", got), ZKPRESULT_OK);
    EXPECT_EQ(got, (std::vector<Listed>{File("inner.txt", 5, ZKSTORE_LOOSE)}));
    EXPECT_EQ(OpenAndRead("mixed/case/inner.txt"), "inner");
#ifndef _WIN32
    // Beside a directory spelled "data", "Data" answers no name (the exact spelling wins);
    // on Windows they are one directory.
    Loose(1, "Data/Hidden.txt", "hidden");
    ASSERT_EQ(List("data", got), ZKPRESULT_OK);
    for (const Listed& e : got) EXPECT_NE(e.name, "hidden.txt");
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("data/hidden.txt", handle), ZKPRESULT_NOTFOUND);
#endif
}

bool Lists(const std::vector<Listed>& got, const Listed& entry) {
    return std::find(got.begin(), got.end(), entry) != got.end();
}

TEST_F(ViewListDir, NamesThatNoLookupAnswersByAreLeftOut) {
    // A damaged index: empty members (so the index and the data header make the package)
    // under names that ZkFOpen cannot answer by, or that a listing cannot reach step by step.
    // ("bad/" and "bad//gap" each gave "bad" an empty name.)
    std::vector<std::string> stored = {".", "..", "bad/", "bad/.", "bad/..", "bad/Upper.txt",
                                       "bad/back\\slash", std::string("bad/cut\0tail", 12), "bad//gap",
                                       "bad/good.txt", "bad/sub/ok.txt", "slashed/", "dotted/./x"};
    std::sort(stored.begin(), stored.end());
    std::vector<IndexMember> members;
    for (const std::string& name : stored) members.push_back({name, {}, 0});
    const std::string index = IndexOf(members, {});
    WriteFileBytes(Base(1) + "/pk/bad.zpi", index);
    WriteFileBytes(Base(1) + "/pk/bad.zpd", DataHeaderOf(index));
    // A pak's member names likewise (in a pak manager of its own: it is set up once per
    // initialisation), and a name with '\' in a loose directory (no Windows file has one).
    ZkPackagesShutdown();
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
    ASSERT_EQ(ZkPackagesOpen("pk/bad"), ZKPRESULT_OK);
    const std::string game = root / "game2";
    ASSERT_TRUE(WritePakGame(game, {{"b01.pak", {{"pakslash/", "s"}, {"pakdots/./y", "y"}, {"pakok/z.txt", "z"}}}}));
    WriteFileBytes(game + "/pak/localdownloadlist.dat", "b01.pak[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
#ifndef _WIN32
    Loose(1, "data/x/back\\slash", "unreachable");
#endif

    std::vector<Listed> got;
    ASSERT_EQ(List("", got), ZKPRESULT_OK);
    EXPECT_TRUE(Lists(got, Dir("bad", ZKSTORE_PACKAGE)));
    EXPECT_TRUE(Lists(got, Dir("pakok", ZKSTORE_PAK)));
    for (const Listed& e : got)
        for (const char* left : {"", ".", "..", "slashed", "dotted", "pakslash", "pakdots"}) EXPECT_NE(e.name, left);
    ASSERT_EQ(List("bad", got), ZKPRESULT_OK);
    EXPECT_EQ(got, (std::vector<Listed>{File("good.txt", 0, ZKSTORE_PACKAGE), Dir("sub", ZKSTORE_PACKAGE)}));
    EXPECT_EQ(List("data/x", got), ZKPRESULT_OK);
    EXPECT_EQ(got, (std::vector<Listed>{File("deep.txt", 4, ZKSTORE_LOOSE)}));
    for (const char* unlisted : {"slashed", "dotted", "pakslash", "pakdots"})
        EXPECT_EQ(List(unlisted, got), ZKPRESULT_NOTFOUND) << unlisted;
    // What is listed opens from the store listed; what was left out no lookup answers by.
    EXPECT_EQ(OpenAndRead("bad/good.txt"), "");
    EXPECT_EQ(OpenAndRead("bad/sub/ok.txt"), "");
    EXPECT_EQ(OpenAndRead("pakok/z.txt"), "z");
    for (const char* name : {"bad/upper.txt", "bad/cut", "data/x/back\\slash", "data/x/back/slash"}) {
        void* handle = nullptr;
        EXPECT_EQ(ZkFOpen(name, handle), ZKPRESULT_NOTFOUND) << name;
    }
}

TEST_F(ViewListDir, ListingAboveTheBaseDirectoriesIsRefused) {
    std::vector<Listed> got;
    for (const char* above : {"..", "../", "data/../..", "data\\..", "data/ui/../../.."})
        EXPECT_EQ(List(above, got), ZKPRESULT_INVALIDARG) << above;
    // Names that only look like it are names.
    EXPECT_EQ(List("data/..x", got), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(List("./data/x", got), ZKPRESULT_OK);
}

// Listings on some threads while others open and read (labelled threads in tests/CMakeLists.txt).
TEST_F(ViewListDir, ListingWhileOtherThreadsRead) {
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200 && !failed; ++i) {
                if (t % 2 == 0) {
                    std::vector<Listed> got;
                    if (List("data/map", got) != ZKPRESULT_OK || got.size() != 2) failed = true;
                    if (List("data/pak", got) != ZKPRESULT_OK || got.size() != 1) failed = true;
                } else {
                    for (const char* name : {"data/pak/p.txt", "data/map/m1.bin", "data/ui/panel.txt"}) {
                        void* handle = nullptr;
                        char buffer[16];
                        if (ZkFOpen(name, handle) != ZKPRESULT_OK) {
                            failed = true;
                            continue;
                        }
                        if (ZKFRead(buffer, 1, ZkFGetLen(handle), handle) <= 0) failed = true;
                        ZkFClose(handle);
                    }
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(failed);
}

}  // namespace
