// The result table, the "ratio NAME VALUE" lines and the memory figures.
#ifndef ZKBENCH_REPORT_H
#define ZKBENCH_REPORT_H

#include <string>
#include <vector>

struct Row {
    std::string workload;  // as in the table, e.g. big-seq
    std::string unit;      // MB/s, files/s, checks/s, speed-up, ns/check, bytes/member
    double zk = 0;         // ZkPackage's figure; < 0 when not measured
    std::string peer;      // the peer's name
    double peerValue = 0;  // the peer's figure; < 0 when not measured
    std::string ratioName; // name of the ratio line
    double target = 0;     // the goal for the ratio (0: none)
    long long peakBytes = -1;
    bool atMost = false;   // the goal is a ratio at most the target (costs), not at least
};

class Report {
public:
    void Add(const Row& row) { m_rows.push_back(row); }
    // A line printed under the table (memory of an opened package, skipped workloads).
    void Note(const std::string& text) { m_notes.push_back(text); }
    void Print() const;

private:
    std::vector<Row> m_rows;
    std::vector<std::string> m_notes;
};

std::string FormatBytes(long long bytes);

#endif
