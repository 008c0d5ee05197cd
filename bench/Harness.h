// Side-by-side timing: every side of a workload runs once to warm up, then the sides
// take turns for a number of rounds and each side's median time is kept, so that a
// burst of load on the machine hits all of them alike.
#ifndef ZKBENCH_HARNESS_H
#define ZKBENCH_HARNESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Side {
    std::string name;
    // One complete pass of the workload; returns the work done (bytes, files, checks),
    // which must be the same on every pass.
    std::function<uint64_t()> run;
    // Run before each pass, outside its time (clearing what the pass before left), if set.
    std::function<void()> prepare;
    double seconds = 0;  // median over the rounds
    // The median processor time (user and system, all threads) of a pass: for a side on one
    // thread, its rate on a core of its own, whatever share of the machine others leave it.
    double processorSeconds = 0;
    uint64_t work = 0;   // what the passes returned; 0 when they disagreed
};

// Warms every side up once, then runs rounds of all sides (their order rotating).
void MeasureSides(std::vector<Side>& sides, int rounds);

// Peak resident memory (bytes above the resident size at the start) of one run of fn,
// taken in a forked child so that each workload has a peak of its own; -1 if unknown.
long long PeakResidentOf(const std::function<uint64_t()>& fn);

// Hands memory that the heap keeps free back to the system, so that what is allocated next
// counts as resident again.
void ReleaseFreeHeap();
// Resident memory and heap bytes in use by this process.
long long ResidentBytes();
long long HeapBytesInUse();

#endif
