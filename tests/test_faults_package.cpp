// Package writes under injected I/O faults: every file call of the operation fails in turn;
// the operation must report the failure and leave a package that opens with every member
// it had before (or, once the write completed, every member it has now), byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ZkPackage.h"
#include "common/BaseDirs.h"
#include "support/Contents.h"
#include "support/Faults.h"
#include "support/TempDir.h"
#include "support/WriteScenarios.h"

namespace {

const int kOk = ZKPRESULT_OK;

const std::string kSmall = "small member";
const std::string kOld = MakeBytes(3000, 1);
const std::string kNew = MakeBytes(5000, 2, false);

}  // namespace

TEST(PackageFaults, EveryFailedCallIsReportedAndKeepsThePackage) {
    unsigned total = 0;
    for (const PackageScenario& s : PackageWriteScenarios()) {
        unsigned injected = FailEachCallInTurn(s, zkplat::kFaultAll, kOk);
        EXPECT_GT(injected, 2u) << s.name;
        total += injected;
        RecordProperty(std::string("faults: ") + s.name, static_cast<int>(injected));
    }
    RecordProperty("faults injected", static_cast<int>(total));
    printf("package faults injected: %u\n", total);
}

// The final step of a compaction replaced the data file but not the index: the next open
// must put the waiting index in place or refuse, never read the new data by the old index.
TEST(PackageFaults, OpenThatCannotFinishAnInterruptedCompactionReadsInPlace) {
    TempDir dir(true);
    const std::string base = dir.str();
    SetBaseDirs(base.c_str(), base.c_str());
    const Contents members = {{"a.txt", kSmall}, {"x.bin", kOld}};
    Contents withGap = members;
    withGap["0gone"] = kNew;  // its span moves every later block in the compacted file
    BuildPackage(withGap);
    {
        IZkPackage* package = ZkPackageCreate();
        ASSERT_EQ(package->OpenPackage("pkg", 1), kOk);
        ASSERT_EQ(package->RemoveFile("0gone"), kOk);
        package->Release();
    }
    // The state a crash between the two replaces leaves: the compacted data file, the old
    // index, and the new index waiting beside it.
    const std::string oldIndex = ReadFileBytes("pkg.zpi");
    {
        IZkPackage* package = ZkPackageCreate();
        ASSERT_EQ(package->OpenPackage("pkg", 1), kOk);
        ASSERT_EQ(CompactToEnd(package), kOk);
        package->Release();
    }
    std::filesystem::rename("pkg.zpi", "pkg.zpi.NEW");
    WriteFileBytes("pkg.zpi", oldIndex);
    {
        FaultsOff off;
        IZkPackage* package = ZkPackageCreate();
        // Opened for changes, the package must be put right first.
        zkplat::faults::Arm(zkplat::kFaultReplace, 1);
        EXPECT_EQ(package->OpenPackage("pkg", 1), ZKPRESULT_OPENFAILED);
        // Read-only, it reads through the waiting index and touches nothing.
        zkplat::faults::Arm(zkplat::kFaultReplace, 1);
        ASSERT_EQ(package->OpenPackage("pkg", 0), kOk);
        for (const auto& [name, bytes] : members) {
            std::string out(bytes.size() + 1, '\0');
            unsigned long size = out.size();
            ASSERT_EQ(package->LoadFile(name.c_str(), &out[0], &size), kOk) << name;
            EXPECT_EQ(out.substr(0, size), bytes) << name;
        }
        package->Release();
    }
    EXPECT_TRUE(std::filesystem::exists("pkg.zpi.NEW"));
    EXPECT_EQ(ReadFileBytes("pkg.zpi"), oldIndex);
    // A compaction begun through the waiting index puts it in place first (or is refused),
    // so that its "<data>.NEW", left by an interruption, never makes the next open drop
    // the one index that describes the data file.
    std::filesystem::copy_file("pkg.zpi.NEW", "waiting.zpi");
    for (bool canReplace : {false, true}) {
        SCOPED_TRACE(canReplace ? "the index can be replaced" : "it cannot");
        {
            FaultsOff off;
            IZkPackage* package = ZkPackageCreate();
            zkplat::faults::Arm(zkplat::kFaultReplace, 1);
            ASSERT_EQ(package->OpenPackage("pkg", 0), kOk);  // reads in place
            if (!canReplace) zkplat::faults::Arm(zkplat::kFaultReplace, 1);
            unsigned long progress = 0;
            EXPECT_EQ(package->CompactStep(&progress, nullptr),
                      canReplace ? kOk : ZKPRESULT_WRITEFAILED);
            package->Release();  // the compaction is left unfinished
        }
        EXPECT_EQ(std::filesystem::exists("pkg.zpi.NEW"), !canReplace);
        EXPECT_EQ(ReadFileBytes("pkg.zpi") == oldIndex, !canReplace);
        EXPECT_EQ(std::filesystem::exists("pkg.zpd.NEW"), canReplace);
        EXPECT_EQ(PackageDiffers("pkg", members), "");
        if (!canReplace) {  // the same state again
            WriteFileBytes("pkg.zpi", oldIndex);
            std::filesystem::copy_file("waiting.zpi", "pkg.zpi.NEW");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("pkg.zpi.NEW"));
    SetBaseDirs("", "");
}
