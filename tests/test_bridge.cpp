// The sibling bridge: the sibling is looked for beside this library's own file only, a
// missing sibling or function ends the process, and the variants it accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "WdfArchiveWriter.h"
#include "support/FileApiFixture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSiblingName = fs::path(ZK_SIBLING_FILE).filename().string();

std::string Host(const char* bridgeCase) {
    return std::string(ZK_BRIDGE_CASES) + "/" + bridgeCase + "/bridge_host";
}

// The host's message: the caption and text (GBK shown as UTF-8), then an English line.
const char kFailure[] = "错误: 加载ZkPackageWdf.dll失败！！\nError: loading the sibling library failed: ";

TEST(BridgeDeathTest, NoSiblingBesideTheLibraryEndsTheProcess) {
    // A good sibling in the current directory is not looked at.
    TempDir cwd;
    fs::copy_file(ZK_SIBLING_FILE, cwd / kSiblingName);
    zkwdf::WriteArchive(cwd / "a.wdf", {{"m.txt", "abcdef"}});
    EXPECT_EXIT(std::_Exit(RunProgram(cwd.str(), Host("none"), {"open", "a.wdf", "m.txt"})),
                ::testing::ExitedWithCode(255),
                std::string(kFailure) + ".*none." + kSiblingName + " cannot be loaded");
}

TEST(BridgeDeathTest, SiblingWithoutZkFTellEndsTheProcess) {
    TempDir cwd;
    EXPECT_EXIT(std::_Exit(RunProgram(cwd.str(), Host("no_tell"), {"init", "1"})),
                ::testing::ExitedWithCode(255), std::string(kFailure) + ".*does not export ZkFTell");
}

TEST(Bridge, SiblingWithoutInitGetsAVersionCallForEveryInit) {
    TempDir cwd;
    std::string out;
    ASSERT_EQ(RunProgram(cwd.str(), Host("no_init"), {"init", "3"}, &out), 0);
    EXPECT_EQ(out, "versionCalls=3 initCalls=0\n");
}

TEST(Bridge, SiblingWithOnlyTheLongOffsetSeekIsUsed) {
    TempDir cwd;
    ASSERT_TRUE(zkwdf::WriteArchive(cwd / "a.wdf", {{"m.txt", "abcdefgh"}}));
    std::string out;
    ASSERT_EQ(RunProgram(cwd.str(), Host("long_seek"), {"open", "a.wdf", "m.txt"}, &out), 0);
    EXPECT_EQ(out, "archive=0 open=0 seek=1 tell=3 read=5 data=defgh\n");
}

class BridgeInProcess : public FileApiFixture {};

TEST_F(BridgeInProcess, DecoyInTheCurrentDirectoryIsNotLoaded) {
    // A sibling lacking ZkFTell in the working directory would end the process if loaded.
    fs::copy_file(std::string(ZK_BRIDGE_CASES) + "/no_tell/" + kSiblingName, root / kSiblingName);
    Archive(2, "a.wdf", {{"m.txt", "from the real sibling"}});
    ZkPackagesShutdown();
    ZkPackagesInit(dir1.c_str(), dir2.c_str());  // loads the sibling again
    ASSERT_EQ(ZkPackagesOpen("a.wdf"), ZKPRESULT_OK);
    EXPECT_EQ(OpenAndRead("m.txt"), "from the real sibling");
}

}  // namespace
