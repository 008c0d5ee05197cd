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
#include "support/WriteScenarios.h"

namespace {

unsigned FailEachCallInTurn(const PackScenario& s) {
    unsigned injected = 0;
    for (unsigned n = 1; n < 100000; ++n) {
        TempDir dir(true);
        const std::string out = dir / "out";
        std::filesystem::create_directory(out);
        IDataPack* pack = PreparePackSave(s, out);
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
    unsigned total = 0;
    for (const PackScenario& s : PackSaveScenarios()) {
        unsigned injected = FailEachCallInTurn(s);
        EXPECT_GT(injected, 3u) << s.name;
        total += injected;
    }
    RecordProperty("faults injected", static_cast<int>(total));
    printf("data pack faults injected: %u\n", total);
}
