// zkbench: ZkPackage's read and build paths side by side with raw zlib, PhysicsFS and
// stdio on the same data, made from a fixed seed in a directory given on the command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "ZkPackage.h"
#include "DataSet.h"
#include "Peers.h"
#include "Workloads.h"

namespace {

// Exit code 2 marks a bad command line; main returns 1 when PhysicsFS or the data set fails.
int Usage() {
    fprintf(stderr, "usage: zkbench --dir EMPTY_DIRECTORY [--quick] [--threads N] [--only WORKLOAD] [--reuse]\n"
                    "workloads: big small-files small-reads lookups loose case paks build dpack-save paks-build sync cold-load\n"
                    "           threads memory scale listing mount mount-tree\n");
    return 2;
}

// Joins the first three fields of /proc/loadavg. Where that file cannot be opened the strings stay
// empty and the result is just two spaces.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    std::string only;
    bool reuse = false;
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, hence the fallback of 2.
    // Otherwise the count is capped at 8: 4 cores give 4 threads, 16 give 8. A later --threads
    // replaces this value.
    config.threads = cores == 0 ? 2 : (cores > 8 ? 8 : static_cast<int>(cores));
    // Options take effect in the order given. One that needs a value but comes last fails its i +
    // 1 < argc test and falls through to Usage.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--quick")) config.MakeQuick();
        else if (!strcmp(argv[i], "--dir") && i + 1 < argc) config.root = argv[++i];
        else if (!strcmp(argv[i], "--threads") && i + 1 < argc) config.threads = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!strcmp(argv[i], "--reuse")) reuse = true;
        else return Usage();
    }
    // atoi gives 0 for text that is not a number, so the lower bound also catches a mistyped
    // --threads.
    if (config.root.empty() || config.threads < 1 || config.threads > config.threadGroups) return Usage();
    if (!PhysStart(argv[0])) {
        fprintf(stderr, "zkbench: PhysicsFS cannot start\n");
        return 1;
    }

    // A steady clock, so a change of system time cannot distort the spans. Both the data set time
    // and the whole-run time count from here.
    auto started = std::chrono::steady_clock::now();
    printf("zkbench%s: library codec %s, %u cores, %d threads for the thread workloads, load average %s\n",
           config.quick ? " --quick" : "", ZKBENCH_CODEC, cores, config.threads, LoadAverage().c_str());
    // Redirected output is usually buffered in full, so without this flush the header would not
    // show while the data set is being made.
    fflush(stdout);
    DataSet data;
    if (!MakeDataSet(config, data, reuse)) return 1;
    printf("data sets made in %.1f s\n",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    fflush(stdout);

    Report report;
    Bench bench{config, data, report};
    // Workloads run in table order, and --only must match a name here exactly. A new entry also
    // needs its name in the Usage text.
    const struct {
        const char* name;
        void (*run)(Bench&);
    } workloads[] = {{"big", RunBig},         {"small-files", RunSmallFiles}, {"small-reads", RunSmallReads},
                     {"lookups", RunLookups}, {"loose", RunLoose},            {"case", RunCase},
                     {"paks", RunPaks},       {"build", RunBuild},            {"dpack-save", RunDataPackSave},
                     {"paks-build", RunPaksBuild}, {"sync", RunSync},    {"cold-load", RunColdLoad},
                     {"threads", RunThreads}, {"memory", RunOpenedPackageMemory}, {"scale", RunScale},
                     {"listing", RunListing}, {"mount", RunMount},
                     {"mount-tree", RunMountTree}};
    for (const auto& w : workloads) {
        if (!only.empty() && only != w.name) continue;
        w.run(bench);
        fflush(stderr);
    }
    // Runs while data is still in scope, because the library holds pointers to its base directory
    // texts until shutdown.
    ZkPackagesShutdown();
    // The cast drops the fraction, so 59.9 seconds is noted as 59.
    report.Note("load average at the end " + LoadAverage() + "; whole run " +
                std::to_string(static_cast<int>(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count())) +
                " s");
    report.Print();
    return 0;
}
