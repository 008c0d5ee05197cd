/*
 * Collects the sides of a workload, has them measured together and answers questions about them by
 * name. Add must come before Run, and Run before the getters. Work and time live in m_sides, while
 * expectations and peaks are kept in maps by side name, so names must be unique within a series.
 */
#include "Series.h"

#include <cstdio>

void Series::Add(bool available, const std::string& name, uint64_t expected, double scale,
                 std::function<uint64_t()> run, bool withPeak, std::function<void()> prepare) {
    if (!available) return;
    m_sides.push_back(Side{name, std::move(run), std::move(prepare)});
    m_expect[name] = Expect{expected, scale, withPeak};
}

void Series::Run(int rounds) {
    if (m_sides.empty()) return;
    MeasureSides(m_sides, rounds);
    for (const Side& s : m_sides) {
        // A mismatch is only reported here; Seconds then refuses the side, so its rates become -1.
        if (s.work != m_expect[s.name].work)
            fprintf(stderr, "zkbench: %s/%s did %llu units of work instead of %llu\n", m_workload.c_str(),
                    s.name.c_str(), static_cast<unsigned long long>(s.work),
                    static_cast<unsigned long long>(m_expect[s.name].work));
        if (m_expect[s.name].withPeak) {
            // The peak comes from an extra pass after the timed ones, so it needs its own
            // preparation.
            if (s.prepare) s.prepare();
            m_peak[s.name] = PeakResidentOf(s.run);
        }
    }
}

double Series::Seconds(const std::string& name) const {
    for (const Side& s : m_sides)
        if (s.name == name && s.work == m_expect.at(name).work && s.seconds > 0) return s.seconds;
    return -1;
}

double Series::Rate(const std::string& name) const {
    double t = Seconds(name);
    if (t <= 0) return -1;
    const Expect& e = m_expect.at(name);
    // 200,000,000 bytes with a scale of 1e-6 in 0.5 seconds give 400.
    return e.work * e.scale / t;
}

double Series::ProcessorRate(const std::string& name) const {
    // Seconds serves as the check that the side ran and did the expected work.
    if (Seconds(name) <= 0) return -1;
    for (const Side& s : m_sides)
        if (s.name == name && s.processorSeconds > 0) {
            const Expect& e = m_expect.at(name);
            return e.work * e.scale / s.processorSeconds;
        }
    return -1;
}

long long Series::Peak(const std::string& name) const {
    auto it = m_peak.find(name);
    return it == m_peak.end() ? -1 : it->second;
}
