// The memory that one opened package costs before any of its members is read.
#include "ZkPackage.h"
#include "Harness.h"
#include "Workloads.h"
#include "ZkOps.h"

// Each package is opened after a fresh ZkStart with no packages listed. The member counts serve
// only as text for the note.
void RunOpenedPackageMemory(Bench& b) {
    const std::pair<std::string, size_t> packages[] = {{DataSet::SmallPackage(), b.data.smallNames.size()},
                                                       {DataSet::BigPackage(), 2}};
    for (const auto& [package, members] : packages) {
        if (!ZkStart(b.data, {})) return;
        ReleaseFreeHeap();
        // Taken after ZkStart, so that what it left in use cancels out of the differences. A
        // figure that shrank gives a negative difference, which FormatBytes prints as n/a.
        long long heap = HeapBytesInUse(), resident = ResidentBytes();
        ZkPackagesOpen(package.c_str());
        long long heapAfter = HeapBytesInUse(), residentAfter = ResidentBytes();
        b.report.Note("memory of one opened package " + package + " (" + std::to_string(members) +
                      " members) before any read: heap " +
                      FormatBytes(heapAfter - heap) + ", resident " + FormatBytes(residentAfter - resident));
    }
    ZkPackagesShutdown();
}
