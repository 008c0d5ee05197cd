// The fuzz targets in the normal suite: every seed and every input of an earlier finding
// (tests/fuzz/regressions/<target>/) runs through its target, which must find the
// reader's answers consistent.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/FuzzTargets.h"
#include "support/TempDir.h"

namespace {
FuzzOutcome RunInFreshDir(const FuzzTarget& target, const std::string& input) {
    TempDir dir(true);
    return target.body(dir.str(), reinterpret_cast<const uint8_t*>(input.data()), input.size());
}
}  // namespace

TEST(FuzzTargets, SeedsAreReadBackWhole) {
    for (const FuzzTarget& target : AllFuzzTargets()) {
        unsigned read = 0;
        for (const std::string& seed : target.seeds()) {
            FuzzOutcome outcome = RunInFreshDir(target, seed);
            EXPECT_TRUE(outcome.consistent) << target.name << ": " << outcome.fault;
            read += outcome.itemsRead;
        }
        // A target that reads nothing from its valid seeds would fuzz nothing.
        EXPECT_GT(read, 0u) << target.name;
    }
}

TEST(FuzzTargets, EarlierFindingsStayFixed) {
    const std::filesystem::path root = std::filesystem::path(ZK_SOURCE_DIR) / "tests/fuzz/regressions";
    for (const FuzzTarget& target : AllFuzzTargets()) {
        const std::filesystem::path dir = root / target.name;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            FuzzOutcome outcome = RunInFreshDir(target, ReadFileBytes(entry.path().string()));
            EXPECT_TRUE(outcome.consistent) << entry.path() << ": " << outcome.fault;
        }
    }
}
