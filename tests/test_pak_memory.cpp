// What the pak manager does when memory runs out: each case runs in a child process whose
// address space is capped a little above what it already uses.
#include <gtest/gtest.h>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZkPackage.h"
#include "pak/CPakFileHandle.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "pak/PakIndexInfo.h"
#include "support/AddressSpace.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {

constexpr size_t kHeadroom = 256u << 20;

// An index source that claims two million paks, all the same one.
class HugeIndexSource : public IPakIndexSource {
public:
    HugeIndexSource() { info.name = "x.pak"; }
    uint32_t GetPakCount() override { return 2000000; }
    uint32_t GetPakInfos(PakIndexInfo** infos, uint32_t capacity, uint32_t& largest) override {
        for (uint32_t i = 0; i < capacity; ++i) infos[i] = &info;
        largest = 0;
        return capacity;
    }
    const char* GetPakName(PakIndexInfo* i) override { return i->name.c_str(); }
    uint32_t GetPakFileCount(PakIndexInfo*) override { return 0; }
    uint32_t GetPakFileNames(PakIndexInfo*, const char**, uint32_t) override { return 0; }
    PakIndexInfo info;
};

// Exit codes of the children: 0 when every expectation held, else the first that failed.
int SetupWithoutMemory(const std::string& gameDir) {
    CPakManager manager;
    HugeIndexSource huge;
    LimitAddressSpace(kHeadroom);
    if (manager.Setup(&huge)) return 1;
    if (manager.IsSetUp() || manager.GetPakCount() != 0) return 2;
    // Nothing was kept: a real index still sets the manager up afterwards.
    CPakIndexDataForInternal index;
    index.SetRootDir(gameDir.c_str());
    if (!index.Load("PXCategroy\\pak_index.dat") || !manager.Setup(&index)) return 3;
    return manager.GetPakCount() == 1 ? 0 : 4;
}

int WholeFileWithoutMemory(const std::string& gameDir) {
    CPakManager manager;
    CPakIndexDataForInternal index;
    index.SetRootDir(gameDir.c_str());
    if (!index.Load("PXCategroy\\pak_index.dat") || !manager.Setup(&index)) return 1;
    if (manager.AddDownloadedPak(PakDirOf(gameDir).c_str(), "big.pak") != 0) return 2;
    LimitAddressSpace(kHeadroom);
    void* handle = nullptr;
    void* block = nullptr;
    unsigned long size = 0;
    if (manager.OpenFile("big.bin", handle) != ZKPRESULT_NOMEMORY || handle) return 3;
    if (manager.DumpFile("big.bin", block, size) != ZKPRESULT_NOMEMORY || block) return 4;
    // Files that fit are still served.
    if (manager.OpenFile("small.bin", handle) != ZKPRESULT_OK) return 5;
    return manager.CloseFile(static_cast<CPakFileHandle*>(handle)) == ZKPRESULT_OK ? 0 : 6;
}

}  // namespace

// Decision: Setup frees what it took and stays not set up (false), so it can be retried.
TEST(PakMemoryDeathTest, SetupWithoutMemoryForItsArraysFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir(true);
    ASSERT_TRUE(WritePakGame(dir.str(), {{"one.pak", {{"f.txt", "f"}}}}));
    EXPECT_EXIT(exit(SetupWithoutMemory(dir.str())), ::testing::ExitedWithCode(0), "");
}

// Decision: OpenFile and DumpFile answer ZKPRESULT_NOMEMORY and keep nothing.
TEST(PakMemoryDeathTest, WholeFileWithoutMemoryIsNoMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir(true);
    // The pack's table claims 1 GiB for big.bin; its stream of 1 MiB could hold that much.
    std::string pack =
        BuildPack({{"big.bin", MakeBytes(1u << 20, 7, false)}, {"small.bin", "small"}});
    pack.replace(32 + 1 + 7, 4, Le32(1u << 30));
    WritePakIndex(dir.str(), IndexOf({{"big.pak", {{"big.bin", ""}, {"small.bin", ""}}}}));
    WriteFileBytes(dir.str() + "/pak/big.pak", pack);
    EXPECT_EXIT(exit(WholeFileWithoutMemory(dir.str())), ::testing::ExitedWithCode(0), "");
}

#endif
