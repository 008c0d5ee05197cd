// Windows only: zkpack.exe makes and checks a game's paks (paks build, paks verify), with the
// digest from BCrypt, and a client reads what it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PakManifest.h"
#include "Sha256.h"
#include "support/FileApiFixture.h"
#include "support/RunProgram.h"

// Runs the tool's commands in turn over one temporary tree, each step using what the earlier ones
// left. It builds a game from a layout, checks the manifest against the bytes on disk, damages the
// pak and puts it back between two verify runs, and last resolves a name to that pak.
TEST(WindowsPaks, BuildAndVerifyWithZkpack) {
    TempDir dir;
    WriteFileBytes(dir / "src/Data/One.txt", "one from the pak");
    WriteFileBytes(dir / "src/Data/Sub/two.bin", MakeBytes(100000, 9, false));
    // The line ends are CRLF, and Data is named relative to the layout's own directory: it lies in
    // src, not in the directory the tool runs in.
    WriteFileBytes(dir / "src/layout.txt", "category 3\r\npak a01.pak\r\nData\r\n");
    std::string out;
    ASSERT_EQ(RunProgram(dir.str(), ZK_ZKPACK_EXE, {"paks", "build", "game", "src/layout.txt", "-j", "3"}, &out), 0)
        << out;
    EXPECT_NE(out.find("built game: 1 pak, 2 files"), std::string::npos) << out;

    std::vector<ManifestEntry> manifest;
    std::string error;
    ASSERT_TRUE(ReadManifest(dir / "game/pak/manifest.txt", manifest, error)) << error;
    // One entry for the category index and one for the single pak; the index comes first, and the
    // checks below rely on that order.
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0].path, "PXCategroy/pak_index.dat");
    EXPECT_EQ(manifest[1].path, "pak/a01.pak");
    std::string pak = ReadFileBytes(dir / "game/pak/a01.pak");
    Sha256 sum;
    sum.Update(pak.data(), pak.size());
    EXPECT_EQ(manifest[1].sha256, sum.HexDigest());
    EXPECT_EQ(manifest[1].size, pak.size());

    ASSERT_EQ(RunProgram(dir.str(), ZK_ZKPACK_EXE, {"paks", "verify", "game"}, &out), 0) << out;
    EXPECT_NE(out.find("all as published"), std::string::npos) << out;
    // Dropping the first byte changes both size and digest, so verify has to exit with 1. The full
    // bytes go back afterwards because resolve needs the intact pak.
    WriteFileBytes(dir / "game/pak/a01.pak", pak.substr(1));
    EXPECT_EQ(RunProgram(dir.str(), ZK_ZKPACK_EXE, {"paks", "verify", "game"}, &out), 1) << out;
    WriteFileBytes(dir / "game/pak/a01.pak", pak);

    WriteFileBytes(dir / "game/pak/localdownloadlist.dat", "a01.pak[1]\n");
    // The source is Data/One.txt but the query is in lower case, so this also covers case folding.
    // The 16 bytes are the length of "one from the pak".
    ASSERT_EQ(RunProgram(dir.str(), ZK_ZKPACK_EXE, {"resolve", "--game", "game", "data/one.txt"}, &out), 0) << out;
    EXPECT_NE(out.find("data/one.txt: 16 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("from pak a01.pak"), std::string::npos) << out;
}

// paks fetch transfers on Linux only: here it says so, exits with 1 and writes nothing.
TEST(WindowsPaks, FetchSaysItWorksOnLinuxOnly) {
    TempDir dir;
    EXPECT_EQ(RunProgram(dir.str(), ZK_ZKPACK_EXE, {"paks", "fetch", "http://127.0.0.1:9", "game"}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "game"));
}
