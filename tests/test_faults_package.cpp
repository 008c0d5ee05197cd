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

namespace {

const int kOk = ZKPRESULT_OK;

// Builds a package "pkg" in the current directory from files written there.
void BuildPackage(const Contents& members) {
    IZkPackage* package = ZkPackageCreate();
    ASSERT_EQ(package->CreatePackage("pkg"), kOk);
    for (const auto& [name, bytes] : members) {
        WriteFileBytes(name, bytes);
        ASSERT_EQ(package->AddPath(name.c_str()), kOk) << name;
    }
    ASSERT_EQ(package->SaveIndex(), kOk);
    package->Release();
}

// One write operation on an open read-write package; returns its first failure code.
using Operation = std::function<int(IZkPackage*)>;

struct Scenario {
    const char* name;
    Contents before;
    Contents after;
    std::function<void()> prepare;  // files the operation reads, written before it runs
    Operation run;
};

int AddThenSave(IZkPackage* p, const char* path) {
    int r = p->AddPath(path);
    return r != kOk ? r : p->SaveIndex();
}

// Runs the scenario with the n-th file call failing, n = 1, 2, ... until a run hits no
// fault; returns the number of faults injected.
unsigned FailEachCallInTurn(const Scenario& s) {
    unsigned injected = 0;
    for (unsigned n = 1; n < 100000; ++n) {
        TempDir dir(true);
        const std::string base = dir.str();
        SetBaseDirs(base.c_str(), base.c_str());
        BuildPackage(s.before);
        if (s.prepare) s.prepare();

        IZkPackage* package = ZkPackageCreate();
        EXPECT_EQ(package->OpenPackage("pkg", 1), kOk);
        int result;
        bool fired;
        {
            FaultsOff off;
            zkplat::faults::Arm(zkplat::kFaultAll, n);
            result = s.run(package);
            package->Release();  // closing may write too: it counts as part of the operation
            fired = zkplat::faults::Fired();
        }
        std::string asBefore = PackageDiffers("pkg", s.before);
        std::string asAfter = PackageDiffers("pkg", s.after);
        SetBaseDirs("", "");
        if (!fired) {
            EXPECT_EQ(result, kOk) << s.name << ": fails without a fault";
            EXPECT_EQ(asAfter, "") << s.name << ": after the completed write";
            return injected;
        }
        ++injected;
        bool reported = result != kOk;
        bool intact = asBefore.empty() || asAfter.empty();
        EXPECT_TRUE(reported) << s.name << ": call " << n << " failed, reported success";
        EXPECT_TRUE(intact) << s.name << ": call " << n << " failed; as before: " << asBefore
                            << "; as after: " << asAfter;
        if (!reported || !intact) return injected;  // the first fault of a scenario is enough
    }
    ADD_FAILURE() << s.name << ": never completed";
    return injected;
}

const std::string kSmall = "small member";
const std::string kOld = MakeBytes(3000, 1);
const std::string kNew = MakeBytes(5000, 2, false);
const std::string kTwoBlocks = MakeBytes(2097152 + 100, 3);

}  // namespace

TEST(PackageFaults, EveryFailedCallIsReportedAndKeepsThePackage) {
    const Contents base = {{"a.txt", kSmall}, {"x.bin", kOld}, {"empty", ""}};
    Contents added = base;
    added["c.bin"] = kTwoBlocks;
    Contents replaced = base;
    replaced["x.bin"] = kNew;
    Contents removed = base;
    removed.erase("a.txt");
    const Contents tree = {{"d/one", "1"}, {"d/sub/two", MakeBytes(4000, 9, false)}, {"d/three", ""}};
    Contents withTree = base;
    withTree.insert(tree.begin(), tree.end());

    const Scenario scenarios[] = {
        {"add a new member", base, added, [] { WriteFileBytes("c.bin", kTwoBlocks); },
         [](IZkPackage* p) { return AddThenSave(p, "c.bin"); }},
        {"replace a member", base, replaced, [] { WriteFileBytes("x.bin", kNew); },
         [](IZkPackage* p) { return AddThenSave(p, "x.bin"); }},
        {"add a directory", base, withTree,
         [&tree] {
             for (const auto& [name, bytes] : tree) WriteFileBytes(name, bytes);
         },
         [](IZkPackage* p) { return AddThenSave(p, "d"); }},
        {"remove a member and save", base, removed, nullptr,
         [](IZkPackage* p) {
             int r = p->RemoveFile("a.txt");
             return r != kOk ? r : p->SaveIndex();
         }},
        // A package with free spans: the replaced member left its old blocks behind.
        {"compact", replaced, replaced,
         [] {
             IZkPackage* p = ZkPackageCreate();
             p->OpenPackage("pkg", 1);
             WriteFileBytes("x.bin", kNew);
             p->AddPath("x.bin");
             p->Release();
         },
         CompactToEnd},
    };
    unsigned total = 0;
    for (const Scenario& s : scenarios) {
        unsigned injected = FailEachCallInTurn(s);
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
    EXPECT_EQ(PackageDiffers("pkg", members), "");
    EXPECT_FALSE(std::filesystem::exists("pkg.zpi.NEW"));
    SetBaseDirs("", "");
}
