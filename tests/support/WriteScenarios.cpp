/*
 * Holds before-and-after tables of package and data pack writes, and the loops that break each
 * write at one file call after another. A round starts in a fresh temporary directory, builds the
 * before state, arms a fault for the n-th call, runs the operation and compares the disk with both
 * states. The loop ends at the first round whose fault did not fire, because the operation then
 * ran through all its calls. Member sources have relative names, so the current directory must be
 * the round's own.
 */
#include "support/WriteScenarios.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ZkPackage.h"
#include "common/BaseDirs.h"
#include "support/Faults.h"
#include "support/TempDir.h"

void BuildPackage(const Contents& members) {
    IZkPackage* package = ZkPackageCreate();
    ASSERT_EQ(package->CreatePackage("pkg"), ZKPRESULT_OK);
    for (const auto& [name, bytes] : members) {
        WriteFileBytes(name, bytes);
        ASSERT_EQ(package->AddPath(name.c_str()), ZKPRESULT_OK) << name;
    }
    ASSERT_EQ(package->SaveIndex(), ZKPRESULT_OK);
    package->Release();
}

// The order matters: for "replace a member" the build writes the old x.bin and prepare then
// overwrites it with the new bytes; the other way round the operation would add the old ones.
void SetScene(const PackageScenario& s) {
    BuildPackage(s.before);
    if (s.prepare) s.prepare();
}

namespace {
// A failed add ends it without a save, so the first error code is the one returned.
int AddThenSave(IZkPackage* p, const char* path) {
    int r = p->AddPath(path);
    return r != ZKPRESULT_OK ? r : p->SaveIndex();
}
}  // namespace

std::vector<PackageScenario> PackageWriteScenarios() {
    // Static, so the lambdas below can use these without a capture and after this function has
    // returned; tree is a local and is captured by copy.
    static const std::string kSmall = "small member";
    static const std::string kOld = MakeBytes(3000, 1);
    static const std::string kNew = MakeBytes(5000, 2, false);
    static const std::string kTwoBlocks = MakeBytes(2097152 + 100, 3);
    const Contents base = {{"a.txt", kSmall}, {"x.bin", kOld}, {"empty", ""}};
    Contents added = base;
    added["c.bin"] = kTwoBlocks;
    Contents replaced = base;
    replaced["x.bin"] = kNew;
    Contents inDataOrder = base;
    inDataOrder["a.txt"] = kTwoBlocks;
    Contents removed = base;
    removed.erase("a.txt");
    const Contents tree = {{"d/one", "1"}, {"d/sub/two", MakeBytes(4000, 9, false)}, {"d/three", ""}};
    Contents withTree = base;
    withTree.insert(tree.begin(), tree.end());
    return {
        {"add a new member", base, added, [] { WriteFileBytes("c.bin", kTwoBlocks); },
         [](IZkPackage* p) { return AddThenSave(p, "c.bin"); }},
        {"replace a member", base, replaced, [] { WriteFileBytes("x.bin", kNew); },
         [](IZkPackage* p) { return AddThenSave(p, "x.bin"); }},
        {"add a directory", base, withTree,
         [tree] {
             for (const auto& [name, bytes] : tree) WriteFileBytes(name, bytes);
         },
         [](IZkPackage* p) { return AddThenSave(p, "d"); }},
        {"remove a member and save", base, removed, nullptr,
         [](IZkPackage* p) {
             int r = p->RemoveFile("a.txt");
             return r != ZKPRESULT_OK ? r : p->SaveIndex();
         }},
        // A package with free spans: the replaced member left its old blocks behind.
        {"compact", replaced, replaced,
         [] {
             // Adding the same x.bin again changes the layout but no member, hence the same
             // contents before and after.
             IZkPackage* p = ZkPackageCreate();
             p->OpenPackage("pkg", 1);
             WriteFileBytes("x.bin", kNew);
             p->AddPath("x.bin");
             p->Release();
         },
         CompactToEnd},
        // a.txt's new blocks follow x.bin's and its old ones leave a span: the members lie
        // out of name order, which this compaction keeps.
        {"compact in the data file's order", inDataOrder, inDataOrder,
         [] {
             IZkPackage* p = ZkPackageCreate();
             p->OpenPackage("pkg", 1);
             WriteFileBytes("a.txt", kTwoBlocks);
             p->AddPath("a.txt");
             p->Release();
         },
         CompactInDataOrderToEnd},
    };
}

std::vector<PackScenario> PackSaveScenarios() {
    const Contents old = {{"a.txt", "alpha"}, {"b.bin", MakeBytes(40000, 7, false)}, {"empty", ""}};
    const Contents added = {{"c/d.dat", MakeBytes(9000, 8)}, {"z", ""}};
    // The expected result: b.bin and empty survive, a.txt goes, c/d.dat and z join, four members
    // in all.
    Contents rewritten = old;
    rewritten.erase("a.txt");
    rewritten.insert(added.begin(), added.end());
    return {
        {"save over its own file", true, old, {{"a.txt", ""}}, added, rewritten},
        {"save a new pack", false, {}, {}, added, added},
    };
}

namespace {
// Sources are numbered under the prefix (queued0, queued1), so a member name such as c/d.dat needs
// no directory, and the "before" and "queued" batches do not overwrite each other.
void Queue(IDataPack* pack, const Contents& files, const std::string& prefix) {
    int n = 0;
    for (const auto& [name, bytes] : files) {
        const std::string source = prefix + std::to_string(n++);
        WriteFileBytes(source, bytes);
        EXPECT_TRUE(pack->AddFile(name.c_str(), source.c_str())) << name;
    }
}
}  // namespace

// The target is made by a separate pack, released before the one under test is created. The checks
// are EXPECTs because ASSERT needs a function returning void.
IDataPack* PreparePackSave(const PackScenario& s, const std::string& out) {
    if (!s.before.empty()) {
        IDataPack* seed = DataPackCreate();
        seed->SetName("p.pak");
        Queue(seed, s.before, "before");
        EXPECT_TRUE(seed->SavePack(out.c_str()));
        seed->Release();
    }
    IDataPack* pack = DataPackCreate();
    pack->SetName("p.pak");
    if (s.reload) {
        EXPECT_TRUE(pack->LoadPack(out.c_str()));
    }
    for (const auto& removed : s.removed) {
        // Only the names are read here, so the scenario gives empty bytes.
        EXPECT_TRUE(pack->RemoveFile(removed.first.c_str()));
    }
    Queue(pack, s.queued, "queued");
    return pack;
}

// With three matching calls in the operation, n = 1, 2 and 3 each inject a fault, n = 4 fires none
// and the result is 3. Each round rebuilds the scene, as a failed one may leave either state
// behind.
unsigned FailEachCallInTurn(const PackageScenario& s, unsigned faults, int reportedAs) {
    unsigned injected = 0;
    for (unsigned n = 1; n < 100000; ++n) {
        TempDir dir(true);
        const std::string base = dir.str();  // the base directories are kept by pointer
        SetBaseDirs(base.c_str(), base.c_str());
        SetScene(s);
        IZkPackage* package = ZkPackageCreate();
        EXPECT_EQ(package->OpenPackage("pkg", 1), ZKPRESULT_OK);
        int result;
        bool fired;
        {
            // The block ends this object's life before the comparisons, and fired is read while it
            // still lives.
            FaultsOff off;
            zkplat::faults::Arm(faults, n);
            result = s.run(package);
            package->Release();  // closing may write too: it counts as part of the operation
            fired = zkplat::faults::Fired();
        }
        std::string asBefore = PackageDiffers("pkg", s.before);
        std::string asAfter = PackageDiffers("pkg", s.after);
        // base dies with this round, so the kept pointers are moved to literals, which outlive it.
        SetBaseDirs("", "");
        if (!fired) {
            EXPECT_EQ(result, ZKPRESULT_OK) << s.name << ": fails without a fault";
            EXPECT_EQ(asAfter, "") << s.name << ": after the completed write";
            return injected;
        }
        ++injected;
        bool reported = reportedAs == ZKPRESULT_OK ? result != ZKPRESULT_OK : result == reportedAs;
        // An empty difference means a match; a mixture of old and new members matches neither
        // state and fails.
        bool intact = asBefore.empty() || asAfter.empty();
        EXPECT_TRUE(reported) << s.name << ": call " << n << " failed, reported " << result;
        EXPECT_TRUE(intact) << s.name << ": call " << n << " failed; as before: " << asBefore
                            << "; as after: " << asAfter;
        if (!reported || !intact) return injected;  // the first fault of a scenario is enough
    }
    ADD_FAILURE() << s.name << ": never completed";
    return injected;
}

std::string PackDiffersFromBefore(const PackScenario& s, const std::string& out) {
    if (!s.before.empty()) return PackDiffers(out, "p.pak", s.before);
    return std::filesystem::exists(out + "/p.pak") ? "a target exists" : "";
}

unsigned FailEachCallInTurn(const PackScenario& s, unsigned faults, bool mayRecover) {
    unsigned injected = 0;
    for (unsigned n = 1; n < 100000; ++n) {
        TempDir dir(true);
        // The sources go in dir and the pack in this subdirectory, so out holds nothing but what a
        // save put there.
        const std::string out = dir / "out";
        std::filesystem::create_directory(out);
        IDataPack* pack = PreparePackSave(s, out);
        bool saved;
        bool fired;
        {
            FaultsOff off;
            zkplat::faults::Arm(faults, n);
            saved = pack->SavePack(out.c_str());
            fired = zkplat::faults::Fired();
        }
        // Released outside the armed block, so unlike in the package loop only SavePack's own
        // calls are counted.
        pack->Release();
        const bool targetExists = std::filesystem::exists(out + "/p.pak");
        std::string asBefore = PackDiffersFromBefore(s, out);
        std::string asAfter = PackDiffers(out, "p.pak", s.after);
        // Counts the entries of out: the target plus one leftover gives 2 against an expected 1,
        // and without a target one entry is already too many. The completed round is checked as
        // well.
        bool onlyTarget = std::distance(std::filesystem::directory_iterator(out),
                                        std::filesystem::directory_iterator()) == (targetExists ? 1 : 0);
        EXPECT_TRUE(onlyTarget) << s.name << ", call " << n << ": a temporary file was left";
        if (!fired) {
            EXPECT_TRUE(saved) << s.name << ": fails without a fault";
            EXPECT_EQ(asAfter, "") << s.name;
            return injected;
        }
        ++injected;
        // A save may recover from a refused replace by writing the target itself (as it must
        // on Windows for a target another pack holds open); true then means the new pack is there.
        bool sound = saved ? mayRecover && asAfter.empty() : asBefore.empty() || asAfter.empty();
        // With mayRecover false, a save that returns true after a fault is unsound even if the new
        // pack is in place.
        EXPECT_TRUE(sound) << s.name << ": call " << n << " failed, SavePack returned " << saved
                           << "; as before: " << asBefore << "; as after: " << asAfter;
        if (!sound) return injected;
    }
    ADD_FAILURE() << s.name << ": never completed";
    return injected;
}
