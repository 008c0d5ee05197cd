#include "Series.h"
#include "Workloads.h"

void AddRows(Bench& b, const Series& s, std::initializer_list<RowSpec> rows) {
    for (const RowSpec& r : rows)
        b.report.Add({r.workload, r.unit, s.Rate(r.zkSide), r.peerLabel, s.Rate(r.peerSide), r.ratioName,
                      r.target, s.Peak(r.zkSide)});
}
