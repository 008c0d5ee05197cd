// Data pack saves under injected I/O faults: every file call of SavePack fails in turn; the
// save must return false and leave the target as it was (or, once complete, as saved), or
// recover and return true with the saved pack in place.
#include <gtest/gtest.h>

#include <string>

#include "ZkPackage.h"
#include "support/Contents.h"
#include "support/Faults.h"
#include "support/TempDir.h"
#include "support/WriteScenarios.h"

TEST(DataPackFaults, EveryFailedCallOfASaveIsReportedAndKeepsTheTarget) {
    unsigned total = 0;
    for (const PackScenario& s : PackSaveScenarios()) {
        unsigned injected = FailEachCallInTurn(s, zkplat::kFaultAll, true);
        EXPECT_GT(injected, 3u) << s.name;
        total += injected;
    }
    RecordProperty("faults injected", static_cast<int>(total));
    printf("data pack faults injected: %u\n", total);
}
