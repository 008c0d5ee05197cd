// Data pack saves under injected I/O faults: every file call of SavePack fails in turn; the
// save must return false and leave the target as it was (or, once complete, as saved), or
// recover and return true with the saved pack in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ZkPackage.h"
#include "support/Contents.h"
#include "support/Faults.h"
#include "support/TempDir.h"

namespace {

// Queues every file of members into pack from sources written below dir.
void Queue(IDataPack* pack, const TempDir& dir, const Contents& members) {
    int n = 0;
    for (const auto& [name, bytes] : members) {
        const std::string source = dir / ("src" + std::to_string(n++));
        WriteFileBytes(source, bytes);
        ASSERT_TRUE(pack->AddFile(name.c_str(), source.c_str())) << name;
    }
}

struct Scenario {
    const char* name;
    bool reload;  // the pack is loaded from the target it is saved over
    Contents before;  // empty: no target file before the save
    Contents removed;
    Contents queued;
    Contents after;
};

unsigned FailEachCallInTurn(const Scenario& s) {
    unsigned injected = 0;
    for (unsigned n = 1; n < 100000; ++n) {
        TempDir dir(true);
        const std::string out = dir / "out";
        std::filesystem::create_directory(out);
        if (!s.before.empty()) {
            IDataPack* seed = DataPackCreate();
            seed->SetName("p.pak");
            Queue(seed, dir, s.before);
            EXPECT_TRUE(seed->SavePack(out.c_str()));
            seed->Release();
        }
        IDataPack* pack = DataPackCreate();
        pack->SetName("p.pak");
        if (s.reload) {
            EXPECT_TRUE(pack->LoadPack(out.c_str()));
        }
        for (const auto& removed : s.removed) {
            EXPECT_TRUE(pack->RemoveFile(removed.first.c_str()));
        }
        Queue(pack, dir, s.queued);
        bool saved;
        bool fired;
        {
            FaultsOff off;
            zkplat::faults::Arm(zkplat::kFaultAll, n);
            saved = pack->SavePack(out.c_str());
            fired = zkplat::faults::Fired();
        }
        pack->Release();
        const bool targetExists = std::filesystem::exists(out + "/p.pak");
        std::string asBefore = s.before.empty() ? (targetExists ? "a target exists" : "")
                                                : PackDiffers(out, "p.pak", s.before);
        std::string asAfter = PackDiffers(out, "p.pak", s.after);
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
        bool sound = saved ? asAfter.empty() : asBefore.empty() || asAfter.empty();
        EXPECT_TRUE(sound) << s.name << ": call " << n << " failed, SavePack returned " << saved
                           << "; as before: " << asBefore << "; as after: " << asAfter;
        if (!sound) return injected;
    }
    ADD_FAILURE() << s.name << ": never completed";
    return injected;
}

}  // namespace

TEST(DataPackFaults, EveryFailedCallOfASaveIsReportedAndKeepsTheTarget) {
    const Contents old = {{"a.txt", "alpha"}, {"b.bin", MakeBytes(40000, 7, false)}, {"empty", ""}};
    const Contents added = {{"c/d.dat", MakeBytes(9000, 8)}, {"z", ""}};
    Contents rewritten = old;
    rewritten.erase("a.txt");
    rewritten.insert(added.begin(), added.end());
    const Scenario scenarios[] = {
        {"save over its own file", true, old, {{"a.txt", ""}}, added, rewritten},
        {"save a new pack", false, {}, {}, added, added},
    };
    unsigned total = 0;
    for (const Scenario& s : scenarios) {
        unsigned injected = FailEachCallInTurn(s);
        EXPECT_GT(injected, 3u) << s.name;
        total += injected;
    }
    RecordProperty("faults injected", static_cast<int>(total));
    printf("data pack faults injected: %u\n", total);
}
