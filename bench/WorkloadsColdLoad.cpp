// A game level loaded from a cold disk: 4,000 of 8,000 files of 1 to 32 KiB read in a random
// "level" order, with the data set's own files dropped from the page cache before each pass
// (fdatasync, then posix_fadvise POSIX_FADV_DONTNEED). The package built with the level's
// order (its files first, in that order, as zkpack create --order lays them out) against the
// loose files, PhysicsFS over a ZIP of them, the same package read warm, and the package
// built in tree order. The data set is made in a directory of its own and removed after.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Peers.h"
#include "PageCache.h"
#include "Random.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"
#include "ZkPackage.h"

namespace fs = std::filesystem;

namespace {

std::string Numbered(const char* format, int a, int b) {
    char buf[64];
    snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f && fclose(f) == 0 && ok;
}

// A package of the files (paths relative to the source root, the current directory) in the
// order given, named by their paths.
bool BuildInOrder(const std::string& package, const std::vector<std::string>& names) {
    IZkPackage* pkg = ZkPackageCreate();
    bool ok = pkg && pkg->CreatePackage(("../base/" + package).c_str()) == ZKPRESULT_OK;
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = ZkPackageAddFileAs(pkg, names[i].c_str(), names[i].c_str()) == ZKPRESULT_OK;
    ok = ok && pkg->SaveIndex() == ZKPRESULT_OK;
    if (pkg) pkg->Release();
    return ok;
}

}  // namespace

void RunColdLoad(Bench& b) {
    const DataSet& d = b.data;
    const int files = b.config.quick ? 2000 : 8000;
    const std::string tree = "lvl";  // below the source root
    const std::string orderPackage = "pkg/level-order", treePackage = "pkg/level-tree";
    const std::string zipPath = d.zip + "/level.zip";
    auto cleanUp = [&] {
        std::error_code ec;
        fs::remove_all(d.src + "/" + tree, ec);
        for (const std::string& p : {orderPackage, treePackage})
            for (const char* ext : {".zpi", ".zpd"}) fs::remove(d.base + "/" + p + ext, ec);
        fs::remove(zipPath, ec);
    };
    if (!EvictionWorksAt(d.root)) {
        b.report.Note("cold level load: skipped, the page cache cannot be emptied of files under " + d.root +
                      " (a file system in memory, such as tmpfs?)");
        return;
    }
    Random r(b.config.seed + 26);
    std::vector<std::string> names;  // in tree (name) order
    for (int i = 0; i < files; ++i) names.push_back(tree + Numbered("/d%02d/f%05d.dat", i % 40, i));
    std::sort(names.begin(), names.end());
    bool made = true;
    for (int g = 0; g < 40; ++g) fs::create_directories(d.src + "/" + tree + Numbered("/d%02d", g, 0));
    uint64_t treeBytes = 0;
    for (const std::string& n : names) {
        std::vector<unsigned char> bytes = MixedBytes(r.Between(1024, 32768), r);
        treeBytes += bytes.size();
        made = made && WriteBytes(d.src + "/" + n, bytes);
    }
    // The level: half the files, in a random order.
    std::vector<std::string> level = names;
    for (size_t i = level.size(); i > 1; --i) std::swap(level[i - 1], level[r.Next() % i]);
    level.resize(level.size() / 2);
    std::set<std::string> inLevel(level.begin(), level.end());
    std::vector<std::string> ordered = level;
    for (const std::string& n : names)
        if (!inLevel.count(n)) ordered.push_back(n);
    made = made && BuildInOrder(orderPackage, ordered) && BuildInOrder(treePackage, names);
    std::string zip = "cd '" + d.src + "' && zip -3 -r -q '" + zipPath + "' " + tree;
    made = made && system(zip.c_str()) == 0;
    if (!made) {
        b.report.Note("cold level load: the data set could not be made");
        cleanUp();
        return;
    }
    std::vector<std::string> loose;
    for (const std::string& n : names) loose.push_back(d.src + "/" + n);
    auto packageFiles = [&](const std::string& p) {
        return std::vector<std::string>{d.base + "/" + p + ".zpi", d.base + "/" + p + ".zpd"};
    };
    std::vector<unsigned char> buffer(32768);
    auto readLevel = [&](auto read) {
        uint64_t ok = 0;
        for (const std::string& n : level) ok += read(n) > 0;
        return ok;
    };
    auto zkLevel = [&] { return readLevel([&](const std::string& n) { return ZkReadWhole(n, buffer); }); };
    // Each package side starts the library on its package before the pass, outside its time.
    auto coldPackage = [&](const std::string& p) {
        return [&, p] {
            EvictFromPageCache(packageFiles(p));
            ZkStart(d, {p});
        };
    };
    const uint64_t count = level.size();
    Series s("cold-load");
    s.Add(true, "zk-order-cold", count, 1, zkLevel, false, coldPackage(orderPackage));
    s.Add(true, "zk-tree-cold", count, 1, zkLevel, false, coldPackage(treePackage));
    s.Add(true, "zk-order-warm", count, 1, zkLevel, false, [&] {
        ZkStart(d, {orderPackage});
        zkLevel();  // the pass before it left the cache warm
    });
    s.Add(
        true, "loose-cold", count, 1,
        [&] { return readLevel([&](const std::string& n) { return StdioReadWhole(d.src + "/" + n, buffer); }); },
        false, [&] { EvictFromPageCache(loose); });
    s.Add(
        true, "physfs-zip-cold", count, 1,
        [&] { return readLevel([&](const std::string& n) { return PhysReadWhole(n, buffer); }); }, false,
        [&] {
            EvictFromPageCache(zipPath);
            PhysMount({zipPath});
        });
    s.Run(b.config.rounds);
    b.report.Note("cold level load: " + std::to_string(count) + " of " + std::to_string(files) + " files (" +
                  std::to_string(treeBytes >> 20) + " MiB in all) read in the level's order; before each cold " +
                  "pass the data set's files are synced and dropped from the page cache " +
                  "(posix_fadvise POSIX_FADV_DONTNEED); a virtual disk may still be cached by its host");
    AddRows(b, s,
            {
                {"cold level load", "files/s", "zk-order-cold", "loose files, cold", "loose-cold",
                 "cold-load-vs-loose", 2.5},
                {"cold level load", "files/s", "zk-order-cold", "PhysicsFS over a ZIP, cold", "physfs-zip-cold",
                 "cold-load-vs-physfs-zip", 4},
                {"cold level load", "files/s", "zk-order-cold", "the same package, warm", "zk-order-warm",
                 "cold-load-vs-warm", 0.9},
                {"cold level load, tree order", "files/s", "zk-tree-cold", "loose files, cold", "loose-cold",
                 "cold-load-tree-order-vs-loose", 0},
            });
    ZkStart(d, {});
    PhysMount({});
    cleanUp();
}
