// The small-files and paks workloads on one thread and on N threads, each thread with
// files of its own; the figure is the speed-up, the peer the ideal N.
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "Api.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

// Runs op over every name of every group: on this thread alone, or one thread per group.
template <typename Op>
uint64_t RunGroups(const Groups& groups, bool parallel, Op op) {
    std::atomic<uint64_t> total{0};
    auto work = [&](const std::vector<std::string>& names) {
        uint64_t ok = 0;
        for (const std::string& n : names) ok += op(n) > 0;
        total += ok;
    };
    if (!parallel) {
        for (const auto& g : groups) work(g);
    } else {
        std::vector<std::thread> threads;
        for (const auto& g : groups) threads.emplace_back(work, std::cref(g));
        for (auto& t : threads) t.join();
    }
    return total;
}

uint64_t Count(const Groups& groups) {
    uint64_t n = 0;
    for (const auto& g : groups) n += g.size();
    return n;
}

// One row: the speed-up of op over the groups on N threads against one thread.
template <typename Op>
void SpeedUp(Bench& b, const std::string& workload, bool available, const Groups& groups, Op op,
             double target = 0.75) {
    int n = static_cast<int>(groups.size());
    Series s(workload);
    s.Add(available, "1", Count(groups), 1, [&] { return RunGroups(groups, false, op); });
    s.Add(available, "N", Count(groups), 1, [&] { return RunGroups(groups, true, op); }, true);
    s.Run(b.config.rounds);
    double one = s.Seconds("1"), many = s.Seconds("N");
    double speedUp = one > 0 && many > 0 ? one / many : -1;
    b.report.Add({workload + " on " + std::to_string(n) + " threads", "speed-up", speedUp,
                  "ideal " + std::to_string(n), static_cast<double>(n), workload + "-speedup-vs-ideal", target,
                  s.Peak("N")});
}

}  // namespace

void RunThreads(Bench& b) {
    const DataSet& d = b.data;
    int n = b.config.threads;
    Groups small(d.groupNames.begin(), d.groupNames.begin() + n);
    std::vector<std::string> packages;
    for (int i = 0; i < n; ++i) packages.push_back(DataSet::GroupPackage(i));
    auto read = [](const std::string& name) {
        thread_local std::vector<unsigned char> buffer(16384);
        return ZkReadWhole(name, buffer);
    };
    SpeedUp(b, "threads-small-files", HaveFileApi() && ZkStart(d, packages), small, read);
    // The same files all from one package: the package's reads are serialised by design.
    SpeedUp(b, "threads-small-files-one-package", HaveFileApi() && ZkStart(d, {DataSet::SmallPackage()}), small,
            read);
    Groups paks(n);
    for (size_t p = 0; p < d.pakFiles.size(); ++p)
        for (const std::string& f : d.pakFiles[p]) paks[p % n].push_back(f);
    SpeedUp(b, "threads-paks", HavePaks() && ZkStartPaks(d), paks, ZkDump);
    // What the machine allows at the moment (other work shares its cores): the same pak
    // streams inflated without the library, each thread its own paks.
    std::map<std::string, std::unique_ptr<RawStreams>> raw;
    Groups pakGroups(n);
    for (size_t p = 0; p < d.pakNames.size(); ++p) {
        std::string path = d.game + "/pak/" + d.pakNames[p];
        raw[d.pakNames[p]] = std::make_unique<RawStreams>(path, ReadDataPackStreams(path));
        pakGroups[p % n].push_back(d.pakNames[p]);
    }
    SpeedUp(b, "threads-uncompress", true, pakGroups, [&](const std::string& pak) { return raw.at(pak)->InflateAll(); },
            0);
}

void RunOpenedPackageMemory(Bench& b) {
    if (!HaveFileApi()) return;
    for (const std::string& package : {DataSet::SmallPackage(), DataSet::BigPackage()}) {
        if (!ZkStart(b.data, {})) return;
        long long heap = HeapBytesInUse(), resident = ResidentBytes();
        ZkPackagesOpen(package.c_str());
        long long heapAfter = HeapBytesInUse(), residentAfter = ResidentBytes();
        b.report.Note("memory of one opened package " + package + " before any read: heap " +
                      FormatBytes(heapAfter - heap) + ", resident " + FormatBytes(residentAfter - resident));
    }
    ZkPackagesShutdown();
}
