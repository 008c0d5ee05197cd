// The small-files, paks and member workloads on one thread and on N threads, each thread
// with files of its own; the figure is the speed-up, the peers the ideal N and raw
// libdeflate on the same threads.
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "ZkPackage.h"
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

// What the machine allows while other work shares its cores: the pak streams inflated by raw
// libdeflate without the library, each thread its own paks, measured in turns with the workload.
class MachineReference {
public:
    MachineReference(const DataSet& d, int n) : groups(n) {
        for (size_t p = 0; p < d.pakNames.size(); ++p) {
            std::string path = d.game + "/pak/" + d.pakNames[p];
            m_raw[d.pakNames[p]] = std::make_unique<RawStreams>(path, ReadDataPackStreams(path));
            groups[p % n].push_back(d.pakNames[p]);
        }
    }
    uint64_t operator()(const std::string& pak) const {
        return m_raw.at(pak)->InflateAll(RawCodec::kLibdeflate);
    }
    Groups groups;
    const char* label = "raw libdeflate on the same threads (the machine now)";

private:
    std::map<std::string, std::unique_ptr<RawStreams>> m_raw;
};

// Raw libdeflate on the very streams of a package's members, each thread the streams of its
// own members (from a file and buffers of its own): one name a group, the group's number.
class MemberReference {
public:
    MemberReference(const DataSet& d, const std::string& package, const Groups& members) {
        std::map<std::string, size_t> groupOf;
        for (size_t g = 0; g < members.size(); ++g)
            for (const std::string& name : members[g]) groupOf[name] = g;
        std::vector<std::vector<StoredStream>> split(members.size());
        for (const StoredStream& s : ReadPackageStreams(d.base + "/" + package + ".zpi")) {
            auto at = groupOf.find(s.name);
            if (at != groupOf.end()) split[at->second].push_back(s);
        }
        for (size_t g = 0; g < members.size(); ++g) {
            m_raw.push_back(std::make_unique<RawStreams>(d.base + "/" + package + ".zpd", std::move(split[g])));
            groups.push_back({std::to_string(g)});
        }
    }
    uint64_t operator()(const std::string& group) const {
        return m_raw[std::stoul(group)]->InflateAll(RawCodec::kLibdeflate);
    }
    Groups groups;
    const char* label = "raw libdeflate of the same members on the same threads";

private:
    std::vector<std::unique_ptr<RawStreams>> m_raw;
};

// Two rows: the speed-up of op over the groups on N threads against one thread, compared
// with the ideal N and with the reference's own speed-up measured in the same rounds.
template <typename Op, typename Reference>
void SpeedUp(Bench& b, const std::string& workload, bool available, const Groups& groups, Op op,
             const Reference& reference, double target, const std::string& ratioPrefix = "") {
    int n = static_cast<int>(groups.size());
    Series s(workload);
    s.Add(available, "1", Count(groups), 1, [&] { return RunGroups(groups, false, op); });
    s.Add(available, "N", Count(groups), 1, [&] { return RunGroups(groups, true, op); }, true);
    auto inflate = [&reference](const std::string& item) { return reference(item); };
    s.Add(true, "reference-1", Count(reference.groups), 1, [&] { return RunGroups(reference.groups, false, inflate); });
    s.Add(true, "reference-N", Count(reference.groups), 1, [&] { return RunGroups(reference.groups, true, inflate); });
    s.Run(b.config.rounds);
    auto ratio = [&](const char* one, const char* many) {
        double t1 = s.Seconds(one), tn = s.Seconds(many);
        return t1 > 0 && tn > 0 ? t1 / tn : -1;
    };
    double speedUp = ratio("1", "N");
    std::string row = workload + " on " + std::to_string(n) + " threads";
    std::string name = ratioPrefix.empty() ? workload : ratioPrefix;
    b.report.Add({row, "speed-up", speedUp, "ideal " + std::to_string(n), static_cast<double>(n),
                  name + "-speedup-vs-ideal", 0, s.Peak("N")});
    b.report.Add({row, "speed-up", speedUp, reference.label, ratio("reference-1", "reference-N"),
                  name + (ratioPrefix.empty() ? "-speedup-vs-machine" : "-speedup-vs-libdeflate"), target,
                  s.Peak("N")});
}

// The members of one package, member i read by thread i % n.
Groups Dealt(const std::vector<std::string>& names, int n) {
    Groups groups(n);
    for (size_t i = 0; i < names.size(); ++i) groups[i % n].push_back(names[i]);
    return groups;
}

}  // namespace

void RunThreads(Bench& b) {
    const DataSet& d = b.data;
    int n = b.config.threads;
    MachineReference machine(d, n);
    Groups small(d.groupNames.begin(), d.groupNames.begin() + n);
    std::vector<std::string> packages;
    for (int i = 0; i < n; ++i) packages.push_back(DataSet::GroupPackage(i));
    auto read = [](const std::string& name) {
        thread_local std::vector<unsigned char> buffer(16384);
        return ZkReadWhole(name, buffer);
    };
    SpeedUp(b, "threads-small-files", ZkStart(d, packages), small, read, machine, 0.9);
    // The same files all from one package, whose one data file all threads read.
    SpeedUp(b, "threads-small-files-one-package", ZkStart(d, {DataSet::SmallPackage()}), small, read, machine,
            0.85);
    Groups paks(n);
    for (size_t p = 0; p < d.pakFiles.size(); ++p)
        for (const std::string& f : d.pakFiles[p]) paks[p % n].push_back(f);
    SpeedUp(b, "threads-paks", ZkStartPaks(d), paks, ZkDump, machine, 0.9);

    // Each thread its own members of one package, on 4 and 8 threads: 4 KiB members against
    // raw libdeflate of the same streams; 100-byte members, where opening and closing
    // outweigh inflating, are held against an earlier build (scripts/bench.sh --against).
    struct Members {
        const char* workload;
        std::string package;
        const std::vector<std::string>& names;
        double target;
    } members[] = {
        {"threads-100-byte-members", DataSet::TinyPackage(), d.tinyNames, 0},
        {"threads-4-kib-members", DataSet::PagePackage(), d.pageNames, 0.85},
    };
    for (const Members& m : members)
        for (int threads : {4, 8}) {
            Groups groups = Dealt(m.names, threads);
            MemberReference reference(d, m.package, groups);
            SpeedUp(b, m.workload, ZkStart(d, {m.package}), groups, read, reference, m.target,
                    std::string(m.workload) + "-" + std::to_string(threads));
        }
}
