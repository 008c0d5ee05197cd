// The workloads; each measures ZkPackage and its peers side by side and adds its rows.
#ifndef ZKBENCH_WORKLOADS_H
#define ZKBENCH_WORKLOADS_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Config.h"
#include "DataSet.h"
#include "Report.h"

class Series;

struct Bench {
    const Config& config;
    const DataSet& data;
    Report& report;
};

// One row of the table: the ZkPackage side against one peer side of a series.
struct RowSpec {
    const char* workload;
    const char* unit;
    const char* zkSide;
    const char* peerLabel;
    const char* peerSide;
    const char* ratioName;
    double target;  // 0: none
    // Both sides by the processor time of a pass instead of the clock (sides on one thread).
    bool byProcessorTime = false;
};
void AddRows(Bench& b, const Series& s, std::initializer_list<RowSpec> rows);
// The size of a file; 0 when it cannot be had.
uint64_t SizeOf(const std::string& path);

void RunBig(Bench& b);         // big-seq, big-dump
void RunSmallFiles(Bench& b);  // small-files, small-files-dump
void RunSmallReads(Bench& b);
void RunLookups(Bench& b);
void RunListing(Bench& b);  // every directory of the lookup packages, ZkFListDir and PhysicsFS
void RunMount(Bench& b);    // reads through zkpack mount against reads through the API
// The small files' tree walked, sized and copied through zkpack mount and through fuse-zip.
void RunMountTree(Bench& b);
void RunLoose(Bench& b);
// Loose files asked in another case than stored; disk misses under a deep tree.
void RunCase(Bench& b);
void RunPaks(Bench& b);
void RunBuild(Bench& b);
void RunDataPackSave(Bench& b);  // data pack saves at level 9
// zkpack paks build of the data set's paks on the thread count, against raw libdeflate level 9.
void RunPaksBuild(Bench& b);
// zkpack sync of a 1 GiB tree, unchanged and with 1 % changed, against zkpack create of it.
void RunSync(Bench& b);
// A level's files read in its order from a cold page cache: a package built in that order
// against loose files, PhysicsFS over a ZIP, itself warm and the package in tree order.
void RunColdLoad(Bench& b);
void RunThreads(Bench& b);
// The memory one opened package costs before any read.
void RunOpenedPackageMemory(Bench& b);
// Open time, memory and lookups of packages of 1,000 to 1,000,000 members; misses over
// 1 to 16 packages.
void RunScale(Bench& b);

#endif
