/*
 * Formats the collected rows as a Markdown table, then the notes, then plain lines that a script
 * can read. Negative figures mean "not measured" throughout: they print as n/a and give no ratio
 * line.
 */
#include "Report.h"

#include <cstdio>

namespace {

// Fewer decimals as the value grows: 2.5 gives 2.50, 250 gives 250.0 and 123456.7 gives 123457.
std::string Figure(double v) {
    if (v < 0) return "n/a";
    char buf[64];
    if (v >= 100000) snprintf(buf, sizeof buf, "%.0f", v);
    else if (v >= 100) snprintf(buf, sizeof buf, "%.1f", v);
    else snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// -1 marks a ratio that cannot be formed, which also keeps a peer figure of 0 from being divided
// by.
double Ratio(const Row& r) { return r.zk < 0 || r.peerValue <= 0 ? -1 : r.zk / r.peerValue; }

}  // namespace

std::string FormatBytes(long long bytes) {
    if (bytes < 0) return "n/a";
    char buf[64];
    snprintf(buf, sizeof buf, "%.1f MiB", bytes / 1048576.0);
    return buf;
}

void Report::Print() const {
    printf("\n| workload | unit | ZkPackage | peer | peer figure | ratio | target | peak memory |\n");
    printf("|---|---|---:|---|---:|---:|---:|---:|\n");
    for (const Row& r : m_rows) {
        double ratio = Ratio(r);
        std::string target = r.target > 0 ? (r.atMost ? "<= " : ">= ") + Figure(r.target) : "";
        // Judged on the unrounded ratio, so 2.004 against a goal of at most 2 shows as 2.00 and
        // still says MISSED. For a ratio of -1 the result is ignored below.
        bool met = r.atMost ? ratio <= r.target : ratio >= r.target;
        std::string mark = r.target > 0 && ratio >= 0 ? (met ? " ok" : " MISSED") : "";
        printf("| %s | %s | %s | %s | %s | %s | %s%s | %s |\n", r.workload.c_str(), r.unit.c_str(),
               Figure(r.zk).c_str(), r.peer.c_str(), Figure(r.peerValue).c_str(), Figure(ratio).c_str(),
               target.c_str(), mark.c_str(), FormatBytes(r.peakBytes).c_str());
    }
    printf("\n");
    for (const std::string& n : m_notes) printf("%s\n", n.c_str());
    printf("\n");
    for (const Row& r : m_rows) {
        double ratio = Ratio(r);
        if (ratio >= 0) printf("ratio %s %.3f\n", r.ratioName.c_str(), ratio);
        // A cost (lower is better), so that a comparison of two builds reads it the other way.
        if (ratio >= 0 && r.atMost) printf("cost %s\n", r.ratioName.c_str());
    }
    fflush(stdout);
}
