// Names asked in another case than the disk stores them, and disk misses under a deep tree.
#include <sys/stat.h>

#include "ZkPackage.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"

namespace {

// Adds one for each stat that fails, whatever the reason, so the result equals names.size() only
// when none of the names can be reached; with 3 names of which 1 exists it returns 2.
uint64_t StatMisses(const std::string& base, const std::vector<std::string>& names) {
    uint64_t missed = 0;
    struct stat st;
    for (const std::string& n : names) missed += stat((base + "/" + n).c_str(), &st) != 0;
    return missed;
}

// The same count through the library: names go in without the base directory that StatMisses puts
// in front, and a zero from ZkFCheck counts as a miss.
uint64_t ZkMisses(const std::vector<std::string>& names) {
    uint64_t missed = 0;
    for (const std::string& n : names) missed += !ZkFCheck(n.c_str(), FILETYPE_ANY);
    return missed;
}

}  // namespace

void RunCase(Bench& b) {
    const DataSet& d = b.data;
    // The package list is empty, so the names have to be answered from the disk. The result is
    // handed to the three zk sides as their first argument, while the stdio and stat sides get
    // true regardless.
    bool zk = ZkStart(d, {});
    std::vector<unsigned char> buffer(4096);
    uint64_t files = d.mixedNames.size(), misses = d.deepMisses.size();
    Series s("case");
    s.Add(
        zk, "zk-mixed", files, 1,
        [&] {
            uint64_t ok = 0;
            // Only a read of exactly 4096 bytes counts, so a failed or short read leaves the
            // pass's result below files.
            for (const std::string& n : d.mixedNames) ok += ZkReadWhole(n, buffer) == 4096;
            return ok;
        },
        true);
    s.Add(true, "stdio-mixed", files, 1, [&] {
        uint64_t ok = 0;
        for (const std::string& p : d.mixedPaths) ok += StdioReadWhole(p, buffer) == 4096;
        return ok;
    });
    s.Add(zk, "zk-miss-deep", misses, 1, [&] { return ZkMisses(d.deepMisses); });
    s.Add(true, "stat-miss-deep", misses, 1, [&] { return StatMisses(d.base, d.deepMisses); });
    s.Add(zk, "zk-miss-deep-mixed", misses, 1, [&] { return ZkMisses(d.deepMixedMisses); });
    s.Add(true, "stat-miss-deep-mixed", misses, 1, [&] { return StatMisses(d.base, d.deepMixedMisses); });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"loose, stored in mixed case, asked in lower case", "files/s", "zk-mixed",
                 "fopen, fread, fclose of the stored name", "stdio-mixed", "loose-mixed-case-vs-stdio", 0.6},
                {"ZkFCheck disk misses under a deep tree", "checks/s", "zk-miss-deep",
                 "failed stat of the same path", "stat-miss-deep", "misses-deep-vs-stat", 0},
                {"ZkFCheck disk misses under a deep mixed-case tree", "checks/s", "zk-miss-deep-mixed",
                 "failed stat of the path as asked", "stat-miss-deep-mixed", "misses-deep-mixed-vs-stat", 0},
            });
}
