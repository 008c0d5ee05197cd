// Writes the seeds of every fuzz target to OUTDIR/<target>/seed-<n>.
#include <cstdio>
#include <filesystem>

#include "fuzz/FuzzTargets.h"
#include "support/TempDir.h"

// Walks the list from AllFuzzTargets and numbers each target's seeds from 0 in the order seeds()
// returns them. Nothing is deleted first, so higher-numbered files from an earlier, longer set
// stay in OUTDIR.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    for (const FuzzTarget& target : AllFuzzTargets()) {
        std::vector<std::string> seeds = target.seeds();
        for (size_t i = 0; i < seeds.size(); ++i)
            WriteFileBytes((out / target.name / ("seed-" + std::to_string(i))).string(), seeds[i]);
        printf("%s: %zu seeds\n", target.name, seeds.size());
    }
    return 0;
}
