#include "Series.h"
#include "Workloads.h"

void AddRow(Bench& b, const Series& s, const RowSpec& r) {
    b.report.Add({r.workload, r.unit, s.Rate(r.zkSide), r.peerLabel, s.Rate(r.peerSide), r.ratioName, r.target,
                  s.Peak(r.zkSide)});
}
