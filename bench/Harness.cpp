/*
 * Times the sides of a workload and reads the process's own memory figures. MeasureSides warms
 * each side up, collects clock and processor times per round through TimeOnce, and reduces them to
 * medians. PeakResidentOf runs a function in a forked child and gets the result back through a
 * pipe.
 */
#include "Harness.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// RUSAGE_SELF covers the threads of this process but not its children, so work done by a separate
// daemon is not in it.
double ProcessorSeconds() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The pass's time by the clock, and its processor time in processor.
double TimeOnce(Side& side, double& processor) {
    if (side.prepare) side.prepare();
    double startProcessor = ProcessorSeconds();
    auto start = std::chrono::steady_clock::now();
    uint64_t work = side.run();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    processor = ProcessorSeconds() - startProcessor;
    // A pass that disagrees with the warm-up sets work to 0, and no later pass sets it back.
    if (work != side.work) side.work = 0;
    return t;
}

// Needs at least one value, so rounds must be 1 or more. An even count averages the two middle
// values: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long long StatusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t len = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0) return atoll(line.c_str() + len + 1) * 1024;
    return -1;
}

}  // namespace

void MeasureSides(std::vector<Side>& sides, int rounds) {
    for (Side& s : sides) {
        if (s.prepare) s.prepare();
        s.work = s.run();
    }
    std::vector<std::vector<double>> times(sides.size()), processor(sides.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < sides.size(); ++k) {
            // With three sides, round 0 runs them as 0, 1, 2 and round 1 as 1, 2, 0.
            size_t i = (k + r) % sides.size();
            double used = 0;
            times[i].push_back(TimeOnce(sides[i], used));
            processor[i].push_back(used);
        }
    for (size_t i = 0; i < sides.size(); ++i) {
        sides[i].seconds = Median(times[i]);
        sides[i].processorSeconds = Median(processor[i]);
    }
}

long long PeakResidentOf(const std::function<uint64_t()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // Otherwise the child would inherit unwritten output and could print it again.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        // Memory that earlier work freed but the heap kept must count again when reused.
        ReleaseFreeHeap();
        long long base = StatusField("VmRSS:");
        fn();
        long long peak = StatusField("VmHWM:") - base;
        ssize_t w = write(fds[1], &peak, sizeof peak);
        _exit(w == sizeof peak ? 0 : 1);
    }
    // Without this the read below would block forever if the child died before writing, as the
    // pipe would still have a writer.
    close(fds[1]);
    long long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

void ReleaseFreeHeap() { malloc_trim(0); }

long long ResidentBytes() { return StatusField("VmRSS:"); }

long long HeapBytesInUse() {
    struct mallinfo2 mi = mallinfo2();
    // hblkhd adds the large blocks that malloc maps directly, which uordblks leaves out.
    return static_cast<long long>(mi.uordblks + mi.hblkhd);
}
