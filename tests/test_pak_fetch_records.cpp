// The records of zkpack paks fetch: a downloaded manifest taken as untrusted input, and the
// client's download list as fetch reads and appends it (checked against the library's own
// reading of the list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DownloadListFile.h"
#include "PublishedGame.h"
#include "support/FileApiFixture.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {

const std::string kSha(64, 'a');
const std::string kOtherSha(64, 'b');

std::vector<ManifestEntry> WithPaks(const std::vector<std::string>& paths, uint64_t size = 10) {
    std::vector<ManifestEntry> entries = {{kPublishedIndexPath, 40, kSha}};
    for (const std::string& path : paths) entries.push_back({path, size, kSha});
    return entries;
}

}  // namespace

TEST(PublishedGame, PlainPakNames) {
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"a01.pak", true},
        {"A01.PAK", true},
        {"x-y_z+1~2.pak", true},
        {".pak", false},          // no name before the extension
        {"a.b.pak", false},       // the client takes the extension from the first '.'
        {"a01.pak.part", false},  // not a pak
        {"a01.dat", false},
        {"..pak", false},
        {"sub/a.pak", false},
        {"sub\\a.pak", false},
        {"c:a.pak", false},
        {"a[1].pak", false},  // '[' ends the name in a list line
        {"a b.pak", false},
        {std::string("a\x01.pak"), false},
        {std::string("\xc3\xa9.pak"), false},
        {std::string(178, 'n') + ".pak", true},   // the longest whose list line fits
        {std::string(179, 'n') + ".pak", false},  // its line would run past 259 characters
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainPakName(c.name), c.plain) << c.name;
}

TEST(PublishedGame, TakesTheIndexThenThePaks) {
    PublishedGame game;
    std::string error;
    ASSERT_TRUE(CheckPublishedManifest(WithPaks({"pak/b.pak", "pak/a.pak"}), game, error)) << error;
    EXPECT_EQ(game.index.path, "PXCategroy/pak_index.dat");
    EXPECT_EQ(game.index.size, 40u);
    ASSERT_EQ(game.paks.size(), 2u);
    EXPECT_EQ(game.paks[0].name, "b.pak");  // the manifest's order
    EXPECT_EQ(game.paks[0].path, "pak/b.pak");
    EXPECT_EQ(game.paks[1].sha256, kSha);
    // A game of no paks yet is a game.
    ASSERT_TRUE(CheckPublishedManifest(WithPaks({}), game, error)) << error;
    EXPECT_TRUE(game.paks.empty());
}

TEST(PublishedGame, RefusesWhatCouldLeaveTheGameOrConfuseTheClient) {
    struct Case {
        const char* why;
        std::vector<ManifestEntry> entries;
        const char* named;  // what the message must name
    } cases[] = {
        {"no index", {{"pak/a.pak", 1, kSha}}, "category index"},
        {"the index not first", {{"pak/a.pak", 1, kSha}, {kPublishedIndexPath, 1, kSha}}, "category index"},
        {"an empty manifest", {}, "category index"},
        {"a second index", WithPaks({kPublishedIndexPath}), "PXCategroy/pak_index.dat"},
        {"a parent directory", WithPaks({"../a.pak"}), "../a.pak"},
        {"out through pak/", WithPaks({"pak/../../a.pak"}), "pak/../../a.pak"},
        {"a subdirectory", WithPaks({"pak/sub/a.pak"}), "pak/sub/a.pak"},
        {"absolute", WithPaks({"/tmp/a.pak"}), "/tmp/a.pak"},
        {"another directory", WithPaks({"data/a.pak"}), "data/a.pak"},
        {"the download list", WithPaks({"pak/localdownloadlist.dat"}), "localdownloadlist.dat"},
        {"a control character", WithPaks({std::string("pak/a\nb.pak")}), "pak/a\\x0ab.pak"},
        {"twice in another case", WithPaks({"pak/a.pak", "pak/A.PAK"}), "pak/A.PAK"},
        {"more than a pak can hold", WithPaks({"pak/a.pak"}, 0x100000000ull), "4294967296 bytes"},
        {"an upper-case hash", {{kPublishedIndexPath, 1, std::string(64, 'A')}}, "SHA-256"},
        {"a short hash", {{kPublishedIndexPath, 1, "abc"}}, "SHA-256"},
    };
    for (const Case& c : cases) {
        PublishedGame game;
        std::string error;
        EXPECT_FALSE(CheckPublishedManifest(c.entries, game, error)) << c.why;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.why << ": " << error;
    }
}

TEST(DownloadListFile, ReadsTheListAsTheClientDoes) {
    TempDir dir;
    std::string path = dir / "localdownloadlist.dat";
    std::string longName(300, 'x');  // read in pieces of 259: the second piece holds the '['
    WriteFileBytes(path, "a01.pak[12 " + kSha + "]\n" + "notes.txt[2]\n" + "a02.pak\n" +
                             "A03.PAK[x]\n" + "readme[1]\n" + "a04.pak[7 " + kOtherSha + "]\r\n" +
                             longName + "[5]\n" + "a05.pak[12 " + kSha);  // cut before its ']'
    DownloadListFile list(path);
    std::string error;
    ASSERT_TRUE(list.Read(error)) << error;
    const ListedPak* a01 = list.Find("A01.pak");  // names compare in any case
    ASSERT_NE(a01, nullptr);
    EXPECT_TRUE(a01->described);
    EXPECT_EQ(a01->size, 12u);
    EXPECT_EQ(a01->sha256, kSha);
    EXPECT_EQ(list.Find("notes.txt"), nullptr);  // another extension
    EXPECT_EQ(list.Find("a02.pak"), nullptr);    // no '['
    ASSERT_NE(list.Find("a03.pak"), nullptr);
    EXPECT_FALSE(list.Find("a03.pak")->described);
    EXPECT_EQ(list.Find("a03.pak")->name, "A03.PAK");
    EXPECT_NE(list.Find("readme"), nullptr);  // no '.': taken as it is
    ASSERT_NE(list.Find("a04.pak"), nullptr);
    EXPECT_EQ(list.Find("a04.pak")->sha256, kOtherSha);
    EXPECT_EQ(list.Find(longName), nullptr);
    EXPECT_NE(list.Find(std::string(300 - 259, 'x')), nullptr);
    ASSERT_NE(list.Find("a05.pak"), nullptr);  // listed, but what it held is not known
    EXPECT_FALSE(list.Find("a05.pak")->described);

    DownloadListFile missing(dir / "none.dat");
    EXPECT_TRUE(missing.Read(error));
    EXPECT_EQ(missing.Find("a01.pak"), nullptr);
}

TEST(DownloadListFile, AppendsWholeLinesAfterACutOne) {
    TempDir dir;
    std::string path = dir / "localdownloadlist.dat";
    DownloadListFile list(path);
    std::string error;
    ASSERT_TRUE(list.Append({DownloadListFile::LineFor("a01.pak", 3, kSha)}, error)) << error;
    EXPECT_EQ(ReadFileBytes(path), "a01.pak[3 " + kSha + "]\n");
    // A write cut short left a line without its newline: it is ended first, so the next
    // line keeps its own name.
    WriteFileBytes(path, ReadFileBytes(path) + "a0");
    ASSERT_TRUE(list.Append({DownloadListFile::LineFor("a02.pak", 4, kOtherSha), "a03.pak[x]"}, error));
    EXPECT_EQ(ReadFileBytes(path),
              "a01.pak[3 " + kSha + "]\na0\na02.pak[4 " + kOtherSha + "]\na03.pak[x]\n");
    ASSERT_NE(list.Find("a02.pak"), nullptr);
    EXPECT_EQ(list.Find("a02.pak")->size, 4u);
    DownloadListFile reread(path);
    ASSERT_TRUE(reread.Read(error));
    EXPECT_TRUE(reread.Find("a02.pak")->described);
    EXPECT_EQ(reread.Find("a0"), nullptr);
    std::string before = ReadFileBytes(path);
    EXPECT_TRUE(list.Append({}, error));  // nothing to add, nothing written
    EXPECT_EQ(ReadFileBytes(path), before);

    DownloadListFile nowhere(dir / "no/such/dir/list.dat");
    EXPECT_FALSE(nowhere.Append({"a.pak[1]"}, error));
    EXPECT_FALSE(error.empty());
}

class DownloadListClient : public FileApiFixture {};

// The client reads what fetch appends after a cut line as the pak it names.
TEST_F(DownloadListClient, SeesEveryAppendedPakAfterACutLine) {
    std::string game = root / "game";
    std::vector<PakLayout> paks = {{"a01.pak", {{"one.txt", "first"}}},
                                   {"a02.pak", {{"two.txt", "second"}}}};
    ASSERT_TRUE(WritePakGame(game, paks));
    std::string path = game + "/pak/localdownloadlist.dat";
    WriteFileBytes(path, "a0");  // a01.pak's line, cut before its '['
    DownloadListFile list(path);
    std::string error;
    ASSERT_TRUE(list.Read(error));
    ASSERT_TRUE(list.Append({DownloadListFile::LineFor("a02.pak", 6, kSha)}, error)) << error;
    SetupPakManager(game.c_str());
    ExpectDump("two.txt", "second");
    ExpectDump("one.txt", nullptr);
    ASSERT_TRUE(list.Append({DownloadListFile::LineFor("a01.pak", 5, kSha)}, error));
    EXPECT_EQ(RefreshDownloadedPaks(), 1);
    ExpectDump("one.txt", "first");
}
