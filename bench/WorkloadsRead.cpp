// Reading through the file API: packages, small reads, lookups and loose files.
#include <cstdio>
#include <filesystem>

#include "ZkPackage.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"

namespace {

// Times several ways of reading the same data and reports how the library compares with its peers
// on big members, small files, tiny reads, name lookups and loose files. A workload starts the
// library on the packages it needs, prepares its peers (PhysicsFS on zips, raw inflation of the
// package's own streams, or stdio), adds one lambda per way to a Series, runs it and pairs the
// results into report rows. The lambdas capture locals by reference, so buffers, streams and name
// lists must live until Run returns. Their results count bytes, files or checks, in the unit of
// the amount given to Add.
const double kMB = 1e-6;

// Looks for the .zpi file alone, not the .zpd beside it, so true does not prove that the package
// can be opened. Callers test it before ZkStart with &&, which keeps ZkStart from being called for
// a package that is not there.
bool PackageExists(const Bench& b, const std::string& package) {
    return std::filesystem::exists(b.data.base + "/" + package + ".zpi");
}

}  // namespace

void RunBig(Bench& b) {
    const DataSet& d = b.data;
    bool zk = PackageExists(b, DataSet::BigPackage()) && ZkStart(d, {DataSet::BigPackage()});
    uint64_t size = SizeOf(d.src + "/" + d.bigName);
    // The raw peers inflate the very blocks the library reads: the .zpi tells which blocks belong
    // to the member, the .zpd holds their bytes. Ok() then decides whether the raw series take
    // part.
    RawStreams raw(d.base + "/" + DataSet::BigPackage() + ".zpd",
                   ReadPackageBlocks(d.base + "/" + DataSet::BigPackage() + ".zpi", d.bigName));
    bool phys = PhysMount({d.zip + "/big.zip"});
    Series s("big");
    s.Add(
        zk, "zk-seq", size, kMB, [&] { return ZkReadChunks(d.bigName, 65536); }, true);
    s.Add(
        zk, "zk-dump", size, kMB, [&] { return ZkDump(d.bigName); }, true);
    s.Add(raw.Ok(), "uncompress", size, kMB, [&] { return raw.InflateAll(); });
    s.Add(raw.Ok(), "uncompress-new-block", size, kMB, [&] { return raw.InflateIntoNewBlock(); });
    s.Add(raw.Ok(), "libdeflate", size, kMB, [&] { return raw.InflateAll(RawCodec::kLibdeflate); });
    s.Add(raw.Ok(), "libdeflate-new-block", size, kMB,
          [&] { return raw.InflateIntoNewBlock(RawCodec::kLibdeflate); });
    s.Add(phys, "physfs", size, kMB, [&] { return PhysReadChunks(d.bigName, 65536, 0); });
    s.Run(b.config.rounds);
    // The third and fifth strings of a row pick its two series by the names given to Add, so
    // renaming a series means changing its rows as well.
    AddRows(b, s,
            {
                {"big-seq", "MB/s", "zk-seq", "libdeflate", "libdeflate", "big-seq-vs-libdeflate", 0.9},
                {"big-seq", "MB/s", "zk-seq", "uncompress", "uncompress", "big-seq-vs-uncompress", 1.5},
                {"big-seq", "MB/s", "zk-seq", "PhysicsFS 64 KiB reads", "physfs", "big-seq-vs-physfs", 1.5},
                {"big-dump", "MB/s", "zk-dump", "libdeflate into one new block", "libdeflate-new-block",
                 "big-dump-vs-libdeflate-new-block", 0.9},
                {"big-dump", "MB/s", "zk-dump", "uncompress", "uncompress", "big-dump-vs-uncompress", 1.5},
                {"big-dump", "MB/s", "zk-dump", "uncompress into one new block", "uncompress-new-block",
                 "big-dump-vs-uncompress-new-block", 0},
                {"big-dump", "MB/s", "zk-dump", "PhysicsFS 64 KiB reads", "physfs", "big-dump-vs-physfs", 0},
            });
}

// Rates here are files per second, not bytes: the amount is the number of names and the scale is
// 1, so opening and closing weigh as much as they cost.
void RunSmallFiles(Bench& b) {
    const DataSet& d = b.data;
    bool zk =
        PackageExists(b, DataSet::SmallPackage()) && ZkStart(d, {DataSet::SmallPackage()});
    bool phys = PhysMount({d.zip + "/small.zip"});
    uint64_t files = d.smallNames.size();
    RawStreams raw(d.base + "/" + DataSet::SmallPackage() + ".zpd",
                   ReadPackageStreams(d.base + "/" + DataSet::SmallPackage() + ".zpi"));
    std::vector<unsigned char> buffer(16384);
    // Applies op to every name and counts the results above 0. A file that fails or reads as empty
    // lowers the count: with 1000 names and one failure the pass returns 999.
    auto each = [&](auto op) {
        uint64_t ok = 0;
        for (const std::string& n : d.smallNames) ok += op(n) > 0;
        return ok;
    };
    Series s("small-files");
    s.Add(
        zk, "zk-open", files, 1,
        [&] { return each([&](const std::string& n) { return ZkReadWhole(n, buffer); }); }, true);
    s.Add(
        zk, "zk-dump", files, 1, [&] { return each([&](const std::string& n) { return ZkDump(n); }); }, true);
    // The usual set-up: two distinct base directories, so that every file first costs two
    // failed disk lookups (the first base directory holds none of the names).
    s.Add(zk, "zk-open-two-bases", files, 1, [&] {
        // The base directories are a setting of the library, not of one call, so the lambda puts
        // base back in both places before it returns. Without that, the other zk series would pay
        // for the failed lookups too.
        ZkPackagesSetBaseDirs(d.otherBase.c_str(), d.base.c_str());
        uint64_t ok = each([&](const std::string& n) { return ZkReadWhole(n, buffer); });
        ZkPackagesSetBaseDirs(d.base.c_str(), d.base.c_str());
        return ok;
    });
    // The same reads while ZkFRecordReads records them: each pass a fresh list, so that every
    // name is written, and its completion (the syncs) is part of the pass.
    const std::string list = d.base + "/recorded-reads.txt";
    s.Add(zk, "zk-open-recording", files, 1, [&] {
        // Written uint64_t(0) because all returns of a lambda with a deduced type must agree, and
        // the last one gives uint64_t. If recording cannot start, nothing is read and the pass
        // yields 0.
        if (ZkFRecordReads(list.c_str()) != ZKPRESULT_OK) return uint64_t(0);
        uint64_t ok = each([&](const std::string& n) { return ZkReadWhole(n, buffer); });
        // The nullptr call ends the recording, and its result decides the pass: if the list cannot
        // be completed, the pass yields 0 even when every file was read.
        return ZkFRecordReads(nullptr) == ZKPRESULT_OK ? ok : 0;
    });
    s.Add(phys, "physfs", files, 1,
          [&] { return each([&](const std::string& n) { return PhysReadWhole(n, buffer); }); });
    // Every member is one block here: the inflation alone, the floor of both ways of reading.
    bool oneEach = raw.Ok() && raw.Streams().size() == files;
    // InflateAll gives bytes, but this series counts files, so a non-zero result is turned into
    // the file count. That holds only with one stream per file, which oneEach has checked: 1000
    // names need exactly 1000 streams.
    s.Add(oneEach, "uncompress", files, 1, [&] { return raw.InflateAll() ? files : 0; });
    s.Add(oneEach, "libdeflate", files, 1,
          [&] { return raw.InflateAll(RawCodec::kLibdeflate) ? files : 0; });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"small-files", "files/s", "zk-open", "PhysicsFS open, read, close", "physfs",
                 "small-files-vs-physfs", 2.0},
                {"small-files-dump", "files/s", "zk-dump", "PhysicsFS open, read, close", "physfs",
                 "small-files-dump-vs-physfs", 2.0},
                {"small-files with two base directories", "files/s", "zk-open-two-bases",
                 "PhysicsFS open, read, close", "physfs", "small-files-two-bases-vs-physfs", 2.0},
                {"small-files", "files/s", "zk-open", "libdeflate of its blocks", "libdeflate",
                 "small-files-vs-libdeflate", 0.85},
                {"small-files", "files/s", "zk-open", "uncompress of its blocks", "uncompress",
                 "small-files-vs-uncompress", 1.5},
                {"small-files recording its reads", "files/s", "zk-open-recording",
                 "the same without recording", "zk-open", "small-files-recording-vs-off", 0.9},
            });
}

void RunSmallReads(Bench& b) {
    const DataSet& d = b.data;
    bool zk = PackageExists(b, DataSet::BigPackage()) && ZkStart(d, {DataSet::BigPackage()});
    bool phys = PhysMount({d.zip + "/big.zip"});
    uint64_t size = SizeOf(d.src + "/" + d.readsName);
    RawStreams raw(d.base + "/" + DataSet::BigPackage() + ".zpd",
                   ReadPackageBlocks(d.base + "/" + DataSet::BigPackage() + ".zpi", d.readsName));
    Series s("small-reads");
    s.Add(
        zk, "zk", size, kMB, [&] { return ZkReadChunks(d.readsName, 16); }, true);
    s.Add(raw.Ok(), "libdeflate", size, kMB, [&] { return raw.InflateAll(RawCodec::kLibdeflate); });
    // The last argument is the buffer size: 0 leaves the 16-byte reads unbuffered, while the next
    // series gives PhysicsFS 65536 bytes.
    s.Add(phys, "physfs", size, kMB, [&] { return PhysReadChunks(d.readsName, 16, 0); });
    s.Add(phys, "physfs-buffered", size, kMB, [&] { return PhysReadChunks(d.readsName, 16, 65536); });
    s.Run(b.config.rounds);
    AddRows(
        b, s,
        {
            {"small-reads", "MB/s", "zk", "PhysicsFS 16-byte reads", "physfs", "small-reads-vs-physfs", 0},
            {"small-reads", "MB/s", "zk", "PhysicsFS 16-byte reads, 64 KiB buffer", "physfs-buffered",
             "small-reads-vs-physfs-buffered", 1.5},
            // Both sides inflate the whole member once; this shows how near that floor the reads are.
            {"small-reads", "MB/s", "zk", "libdeflate of its blocks", "libdeflate",
             "small-reads-vs-libdeflate", 0},
        });
    // What one 16-byte ZKFRead costs above the inflation both sides share (routing, lookup,
    // the cached-block test and the copy).
    double reads = s.Seconds("zk"), inflation = s.Seconds("libdeflate");
    // Both times must be positive, and size must be at least 16 or size / 16 would be 0 and the
    // division meaningless. For 16 MiB there are 1048576 reads; 0.030 s against 0.010 s of
    // inflation leaves 0.020 s, or 19.1 ns a read.
    if (reads > 0 && inflation > 0 && size >= 16) {
        char text[160];
        snprintf(text, sizeof text, "small-reads: %.1f ns per 16-byte ZKFRead above the inflation (%llu reads)",
                 (reads - inflation) * 1e9 / static_cast<double>(size / 16),
                 static_cast<unsigned long long>(size / 16));
        b.report.Note(text);
    }
}

void RunLookups(Bench& b) {
    const DataSet& d = b.data;
    std::vector<std::string> packages, zips;
    for (int i = 0; i < b.config.lookupPackages; ++i) {
        packages.push_back(DataSet::LookupPackage(i));
        // The zip is named after the package without its first four characters.
        zips.push_back(d.zip + "/" + DataSet::LookupPackage(i).substr(4) + ".zip");
    }
    // Only the last package is looked for, as the packages are numbered in order. back() needs a
    // non-empty vector, so lookupPackages must be at least 1.
    bool zk = PackageExists(b, packages.back()) && ZkStart(d, packages);
    bool phys = PhysMount(zips);
    // Counts the names whose check gives the wanted answer, so that hits and misses share one
    // loop. For misses want is false, and a name wrongly found lowers the count.
    auto count = [](const std::vector<std::string>& names, bool want, auto check) {
        uint64_t ok = 0;
        for (const std::string& n : names) ok += check(n) == want;
        return ok;
    };
    auto zkCheck = [](const std::string& n) { return ZkFCheck(n.c_str(), FILETYPE_PACKED); };
    uint64_t hits = d.lookupHits.size(), misses = d.lookupMisses.size();
    Series s("lookups");
    s.Add(
        zk, "zk-hit", hits, 1, [&] { return count(d.lookupHits, true, zkCheck); }, true);
    s.Add(
        zk, "zk-miss", misses, 1, [&] { return count(d.lookupMisses, false, zkCheck); }, true);
    s.Add(phys, "physfs-hit", hits, 1, [&] { return count(d.lookupHits, true, PhysExists); });
    s.Add(phys, "physfs-miss", misses, 1, [&] { return count(d.lookupMisses, false, PhysExists); });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"lookups (hits in the last package)", "checks/s", "zk-hit", "PHYSFS_exists", "physfs-hit",
                 "lookups-hit-vs-physfs", 1.5},
                {"lookups (misses)", "checks/s", "zk-miss", "PHYSFS_exists", "physfs-miss",
                 "lookups-miss-vs-physfs", 1.5},
            });
}

void RunLoose(Bench& b) {
    const DataSet& d = b.data;
    // Started with no packages at all, so the names have to be found as plain files under the base
    // directory.
    bool zk = ZkStart(d, {});
    std::vector<unsigned char> buffer(4096);
    uint64_t files = d.looseNames.size();
    Series s("loose");
    s.Add(
        zk, "zk", files, 1,
        [&] {
            uint64_t ok = 0;
            // Stricter than the small-files count: only a read of exactly 4096 bytes, the size of
            // the buffer, is counted, so a short read shows up as a missing file.
            for (const std::string& n : d.looseNames) ok += ZkReadWhole(n, buffer) == 4096;
            return ok;
        },
        true);
    // The stdio peer needs no set-up, hence the constant true. It is handed the full path under
    // base, whereas the library gets the bare name and does its own routing.
    s.Add(true, "stdio", files, 1, [&] {
        uint64_t ok = 0;
        for (const std::string& n : d.looseNames) ok += StdioReadWhole(d.base + "/" + n, buffer) == 4096;
        return ok;
    });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"loose", "files/s", "zk", "fopen, fread, fclose", "stdio", "loose-vs-stdio", 0.9},
            });
}
