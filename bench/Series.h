// One side-by-side measurement: the sides of a workload that this build can run, their
// rates (work per second, scaled) and the peak memory of the ZkPackage sides.
#ifndef ZKBENCH_SERIES_H
#define ZKBENCH_SERIES_H

#include <map>
#include <string>
#include <vector>

#include "Harness.h"

class Series {
public:
    explicit Series(std::string workload) : m_workload(std::move(workload)) {}
    // Adds a side unless available is false. expected is the work one pass must return;
    // the rate is expected × scale per second. withPeak also measures its peak memory;
    // prepare, if given, runs before each pass outside its time.
    void Add(bool available, const std::string& name, uint64_t expected, double scale,
             std::function<uint64_t()> run, bool withPeak = false, std::function<void()> prepare = nullptr);
    void Run(int rounds);
    // -1 when the side was not run or did not do the expected work.
    double Rate(const std::string& name) const;
    // The rate by the median processor time of a pass (see Side::processorSeconds).
    double ProcessorRate(const std::string& name) const;
    double Seconds(const std::string& name) const;
    long long Peak(const std::string& name) const;

private:
    struct Expect {
        uint64_t work;
        double scale;
        bool withPeak;
    };
    std::string m_workload;
    std::vector<Side> m_sides;
    std::map<std::string, Expect> m_expect;
    std::map<std::string, long long> m_peak;
};

#endif
