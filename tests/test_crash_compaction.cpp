// Crash safety of compaction (Linux only: fork and SIGKILL). A child process compacts the
// package and kills itself at its k-th file call, for every k until the compaction ends
// first; after each kill the package opens with every member, byte for byte, and a new
// compaction of it completes.
#if defined(__linux__)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ZkPackage.h"
#include "common/BaseDirs.h"
#include "support/Contents.h"
#include "support/Faults.h"
#include "support/TempDir.h"

namespace {

void KillSelf() { kill(getpid(), SIGKILL); }

// Compacts "pkg" in the current directory; returns the compaction's result.
int Compact() {
    IZkPackage* package = ZkPackageCreate();
    int r = package->OpenPackage("pkg", 1);
    if (r == ZKPRESULT_OK) r = CompactToEnd(package);
    package->Release();
    return r;
}

// Removes every file of the package, leftovers of a compaction included.
void RemovePackageFiles(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("pkg.", 0) == 0)
            std::filesystem::remove(entry.path());
}

}  // namespace

TEST(CompactionCrash, KilledAtEveryFileCallThePackageStillReads) {
    TempDir dir(true);
    const std::string base = dir.str();
    SetBaseDirs(base.c_str(), base.c_str());
    const Contents members = {{"a.txt", "alpha"},
                             {"b.bin", MakeBytes(70000, 4, false)},
                             {"c/d.dat", MakeBytes(2097152 + 7, 5)},
                             {"empty", ""}};
    {
        IZkPackage* package = ZkPackageCreate();
        ASSERT_EQ(package->CreatePackage("pkg"), ZKPRESULT_OK);
        WriteFileBytes("gone.bin", MakeBytes(5000, 6, false));
        ASSERT_EQ(package->AddPath("gone.bin"), ZKPRESULT_OK);
        for (const auto& [name, bytes] : members) {
            WriteFileBytes(name, bytes);
            ASSERT_EQ(package->AddPath(name.c_str()), ZKPRESULT_OK);
        }
        // Free spans for the compaction to drop.
        ASSERT_EQ(package->RemoveFile("gone.bin"), ZKPRESULT_OK);
        ASSERT_EQ(package->SaveIndex(), ZKPRESULT_OK);
        package->Release();
    }
    const std::string index = ReadFileBytes("pkg.zpi");
    const std::string data = ReadFileBytes("pkg.zpd");
    ASSERT_EQ(PackageDiffers("pkg", members), "");

    unsigned kills = 0;
    for (unsigned k = 1; k < 10000; ++k) {
        RemovePackageFiles(dir.path());
        WriteFileBytes("pkg.zpi", index);
        WriteFileBytes("pkg.zpd", data);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zkplat::faults::ArmHook(zkplat::kFaultAll, k, KillSelf);
            _exit(Compact() == ZKPRESULT_OK ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            // The compaction ended before its k-th file call.
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(PackageDiffers("pkg", members), "");
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "k = " << k;
        ++kills;
        ASSERT_EQ(PackageDiffers("pkg", members), "") << "killed at file call " << k;
        ASSERT_EQ(Compact(), ZKPRESULT_OK) << "compacting again after the kill at " << k;
        ASSERT_EQ(PackageDiffers("pkg", members), "") << "after compacting again, k = " << k;
    }
    EXPECT_GT(kills, 10u);
    RecordProperty("kills survived", static_cast<int>(kills));
    printf("compaction kills survived: %u\n", kills);
    SetBaseDirs("", "");
}

#endif  // __linux__
