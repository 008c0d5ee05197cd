/*
 * Turns a measured series into report rows by looking up both sides by name, and gives file sizes,
 * with 0 for one that cannot be read.
 */
#include <filesystem>

#include "Series.h"
#include "Workloads.h"

void AddRows(Bench& b, const Series& s, std::initializer_list<RowSpec> rows) {
    for (const RowSpec& r : rows) {
        auto rate = [&](const char* side) { return r.byProcessorTime ? s.ProcessorRate(side) : s.Rate(side); };
        // The list ends at peakBytes, so atMost stays false and each target is a lower bound.
        b.report.Add({r.workload, r.unit, rate(r.zkSide), r.peerLabel, rate(r.peerSide), r.ratioName, r.target,
                      s.Peak(r.zkSide)});
    }
}

uint64_t SizeOf(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}
