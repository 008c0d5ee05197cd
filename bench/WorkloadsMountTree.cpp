// The small files' tree (st/) walked, sized and copied through `zkpack mount` of the small
// package and through fuse-zip of small.zip (the same files), in turns, each pass on a fresh
// mount and everything on one core.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuseMount.h"
#include "OneCore.h"
#include "Series.h"
#include "TreeWalks.h"
#include "Workloads.h"

namespace fs = std::filesystem;

void RunMountTree(Bench& b) {
    const DataSet& d = b.data;
    // The daemons, the walk (this thread), du and cp share one core (they start from here).
    OneCore core;
    if (core.Core() < 0) b.report.Note("mount-tree: cannot hold the workload to one core");
    else b.report.Note("mount-tree: the daemons, the walks, du and cp on core " + std::to_string(core.Core()));
    std::string zip = d.zip + "/small.zip";
    bool haveZk = fs::exists(d.base + "/" + DataSet::SmallPackage() + ".zpi");
    bool haveZip = fs::exists(zip) && system("command -v fuse-zip >/dev/null") == 0;
    if (!haveZip) b.report.Note("mount-tree: fuse-zip or small.zip missing, its side is not run");
    std::string zkPoint = d.root + "/mnt-zk", zipPoint = d.root + "/mnt-fuse-zip";
    std::unique_ptr<FuseMount> zk, peer;
    if (haveZk)
        zk = std::make_unique<FuseMount>(std::vector<std::string>{ZkpackBesideMe(), "mount", "-f", "--dir1", d.base,
                                                                  "--open", DataSet::SmallPackage(), zkPoint},
                                         zkPoint);
    if (haveZip) peer = std::make_unique<FuseMount>(std::vector<std::string>{"fuse-zip", "-f", "-r", zip, zipPoint}, zipPoint);
    bool zkOk = zk && zk->Ok(), peerOk = peer && peer->Ok();
    uint64_t files = d.smallNames.size();
    uint64_t zkBytes = 0, peerBytes = 0;
    std::string copies = d.work + "/mount-tree-copies";

    // Every pass starts from a fresh mount of its side, so that the kernel holds nothing of
    // either file system: what it kept from the pass before (entries and attributes for a
    // second, listings, pages) would otherwise decide the figure, as it expires or not
    // before the next pass starts. "du -s again" is a second du -s right after a first
    // one (outside its time), while the kernel still holds what the first was given.
    Series s("mount-tree");
    for (bool ours : {true, false}) {
        if (!(ours ? zkOk : peerOk)) continue;
        FuseMount& m = ours ? *zk : *peer;
        std::string top = m.Path("st"), side = ours ? "zk" : "fuse-zip";
        uint64_t& bytes = ours ? zkBytes : peerBytes;
        std::string copy = copies + "/" + side;
        auto fresh = [&m] {
            if (!m.Remount()) fprintf(stderr, "zkbench: mount-tree: %s did not mount again\n", m.Path("").c_str());
        };
        s.Add(true, side + "-walk", files, 1, [top, &bytes] { return WalkWithSizes(top, bytes); }, false, fresh);
        s.Add(true, side + "-du", files, 1, [top, files] { return DiskUsage(top, files); }, false, fresh);
        s.Add(true, side + "-du-again", files, 1, [top, files] { return DiskUsage(top, files); }, false,
              [fresh, top, files] {
                  fresh();
                  DiskUsage(top, files);
              });
        s.Add(
            true, side + "-cp", files, 1, [top, copy, files] { return CopyTree(top, copy, files); }, false,
            [copy, fresh] {
                std::error_code ec;
                fs::remove_all(copy, ec);
                fs::create_directories(fs::path(copy).parent_path(), ec);
                fresh();
            });
    }
    // A round trip through the kernel is at the mercy of the machine's load: more rounds.
    s.Run(3 * b.config.rounds);
    std::error_code ec;
    fs::remove_all(copies, ec);
    AddRows(b, s,
            {
                {"mount os.walk with sizes", "files/s", "zk-walk", "fuse-zip", "fuse-zip-walk",
                 "mount-walk-vs-fuse-zip", 0.9},
                {"mount du -s", "files/s", "zk-du", "fuse-zip", "fuse-zip-du", "mount-du-vs-fuse-zip", 0.9},
                {"mount du -s again", "files/s", "zk-du-again", "fuse-zip", "fuse-zip-du-again",
                 "mount-du-again-vs-fuse-zip", 0.9},
                {"mount cp -r", "files/s", "zk-cp", "fuse-zip", "fuse-zip-cp", "mount-cp-vs-fuse-zip", 0.9},
            });
    if (zkOk && peerOk && zkBytes != peerBytes)
        b.report.Note("mount-tree: the two mounts give other sizes (" + std::to_string(zkBytes) + " and " +
                      std::to_string(peerBytes) + " bytes)");
}
