// Building a package from the small-files tree and the big member, against compress2 of
// the same slices and against zip -3.
#include <filesystem>

#include "ZkPackage.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"

namespace fs = std::filesystem;

void RunBuild(Bench& b) {
    const DataSet& d = b.data;
    uint64_t bytes = 0;
    for (const std::string& p : d.buildInputs) bytes += fs::file_size(p);
    const std::string package = "pkg/build";
    std::string zipPath = d.work + "/build.zip";
    Series s("build");
    s.Add(
        true, "zk", bytes, 1e-6,
        [&] {
            fs::remove(d.base + "/" + package + ".zpd");
            fs::remove(d.base + "/" + package + ".zpi");
            return BuildPackage(package, {"st", d.bigName}) ? bytes : 0;
        },
        true);
    s.Add(true, "compress2", bytes, 1e-6, [&] { return CompressSlices(d.buildInputs, 3); });
    s.Add(true, "zip", bytes, 1e-6, [&] {
        fs::remove(zipPath);
        std::string cmd = "cd '" + d.src + "' && zip -3 -r -q '" + zipPath + "' st " + d.bigName;
        return system(cmd.c_str()) == 0 ? bytes : 0;
    });
    s.Run(b.config.slowRounds);
    AddRows(b, s,
            {
                {"build", "MB/s of input", "zk", "compress2 level 3", "compress2", "build-vs-compress2", 0.9},
                {"build", "MB/s of input", "zk", "zip -3 -r", "zip", "build-vs-zip", 0},
            });
    fs::remove(d.base + "/" + package + ".zpd");
    fs::remove(d.base + "/" + package + ".zpi");
    fs::remove(zipPath);
}
