// The client's view: listing directories (ZkFListDir against PhysicsFS's enumeration) and
// reading through `zkpack mount` against reading through the file API.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuseMount.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"
#include "ZkPackage.h"

namespace {

// Measures the library as a client sees it: directory listings against PhysicsFS, and reads
// through a FUSE mount against the same reads through the file API. Both workloads start the
// library in this process; the mount workload also has zkpack serve the same base directory and
// packages at a mount point, so both sides read the same data. The helpers return how much
// succeeded, which the Series lambdas pass on as their result.
const double kMB = 1e-6;

// The context must point to a uint64_t, which grows by one per entry; the entry's own details are
// ignored.
bool CountEntry(void* context, const char*, bool, unsigned long, ZKSTORE) {
    ++*static_cast<uint64_t*>(context);
    return true;
}

// ZkFListDir of every directory; the directories that listed at least one entry.
uint64_t ZkListAll(const std::vector<std::string>& directories, uint64_t& entries) {
    uint64_t listed = 0;
    // Reset on entry, so repeated passes do not add up and the caller is left with the figure of
    // the last pass.
    entries = 0;
    for (const std::string& dir : directories) {
        uint64_t n = 0;
        // The && runs the listing before n is tested, so n already holds this directory's entries.
        // An empty directory is not counted as listed, even if the call succeeds.
        listed += ZkFListDir(dir.c_str(), &CountEntry, &n) == ZKPRESULT_OK && n > 0;
        entries += n;
    }
    return listed;
}

// `zkpack mount -f` of the data set's base directory with some packages.
std::unique_ptr<FuseMount> MountView(const DataSet& data, const std::vector<std::string>& packages) {
    std::string point = data.root + "/mnt";
    // Each package adds its own --open pair and the mount point comes last: packages A and B give
    // --open A --open B and then the point.
    std::vector<std::string> args = {ZkpackBesideMe(), "mount", "-f", "--dir1", data.base};
    for (const std::string& p : packages) {
        args.push_back("--open");
        args.push_back(p);
    }
    args.push_back(point);
    return std::make_unique<FuseMount>(args, point);
}

// open, reads of chunk bytes to the end, close; bytes read.
uint64_t ReadThroughMount(const std::string& path, std::vector<char>& buffer) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    uint64_t total = 0;
    // Stops at the end of the file (0) and on an error (-1) alike, so a failed read returns the
    // bytes got so far. The buffer must not be empty, or the first read would return 0.
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<uint64_t>(got);
    close(fd);
    return total;
}

}  // namespace

void RunListing(Bench& b) {
    const DataSet& d = b.data;
    // The empty name stands for the root, so there is one directory more than there are packages:
    // 50 packages give 51 directories.
    std::vector<std::string> packages, zips, directories = {""};
    for (int i = 0; i < b.config.lookupPackages; ++i) {
        packages.push_back(DataSet::LookupPackage(i));
        zips.push_back(d.zip + "/" + DataSet::LookupPackage(i).substr(4) + ".zip");
        directories.push_back(DataSet::LookupPackage(i).substr(4));  // "lk00" ...
    }
    bool zk = std::filesystem::exists(d.base + "/" + packages.back() + ".zpi") &&
              ZkStart(d, packages);
    bool phys = PhysMount(zips);
    uint64_t zkEntries = 0;
    Series s("listing");
    s.Add(
        zk, "zk", directories.size(), 1, [&] { return ZkListAll(directories, zkEntries); }, true);
    s.Add(phys, "physfs", directories.size(), 1, [&] {
        uint64_t listed = 0;
        for (const std::string& dir : directories) listed += PhysListDirectory(dir) > 0;
        return listed;
    });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"listing (every directory of the lookup packages)", "directories/s", "zk",
                 "PHYSFS_enumerateFiles", "physfs", "listing-vs-physfs", 2.0},
            });
    // zkEntries is filled by the zk lambda, so this note has to come after Run; it stays 0 if that
    // series did not take part.
    b.report.Note("listing: " + std::to_string(directories.size()) + " directories, " +
                  std::to_string(zkEntries) + " entries listed by ZkFListDir in one pass");
}

void RunMount(Bench& b) {
    const DataSet& d = b.data;
    std::vector<std::string> packages = {DataSet::BigPackage(), DataSet::SmallPackage()};
    bool zk = std::filesystem::exists(d.base + "/" + DataSet::SmallPackage() + ".zpi") &&
              ZkStart(d, packages);
    // Held by a local pointer, so the mount object lives until the function ends, past the last
    // read through view.
    std::unique_ptr<FuseMount> mounted = MountView(d, packages);
    const FuseMount& view = *mounted;
    uint64_t size = SizeOf(d.src + "/" + d.bigName);
    uint64_t files = d.smallNames.size();
    // 64 KiB, the same chunk as ZkReadChunks gets below, so that both big-seq series ask for equal
    // pieces.
    std::vector<char> chunk(65536);
    std::vector<unsigned char> buffer(16384);
    Series s("mount");
    s.Add(
        zk, "zk-seq", size, kMB, [&] { return ZkReadChunks(d.bigName, 65536); }, true);
    s.Add(view.Ok(), "mount-seq", size, kMB, [&] { return ReadThroughMount(view.Path(d.bigName), chunk); });
    s.Add(
        zk, "zk-small", files, 1,
        [&] {
            uint64_t ok = 0;
            for (const std::string& n : d.smallNames) ok += ZkReadWhole(n, buffer) > 0;
            return ok;
        },
        true);
    s.Add(view.Ok(), "mount-small", files, 1, [&] {
        uint64_t ok = 0;
        for (const std::string& n : d.smallNames) ok += ReadThroughMount(view.Path(n), chunk) > 0;
        return ok;
    });
    // A round trip through the kernel is at the mercy of the machine's load: more rounds.
    s.Run(3 * b.config.rounds);
    AddRows(b, s,
            {
                {"mount big-seq", "MB/s", "mount-seq", "ZKFRead 64 KiB reads", "zk-seq", "mount-big-vs-api", 0.7},
                {"mount small-files", "files/s", "mount-small", "ZkFOpen, ZKFRead, ZkFClose", "zk-small",
                 "mount-small-vs-api", 0},
            });
}
