// The ZkPackage side of the workloads, through the public API only.
#ifndef ZKBENCH_ZKOPS_H
#define ZKBENCH_ZKOPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "DataSet.h"

// Shuts the library down and starts it afresh on the data set's base directory with
// the given packages open (nothing else: no pak system). With twoBases the first base
// directory is data.otherBase (the packages stay in the second, data.base).
bool ZkStart(const DataSet& data, const std::vector<std::string>& packages, bool twoBases = false);
// ZkStart without packages, then the pak system set up from the game directory.
bool ZkStartPaks(const DataSet& data);

// ZkFOpen, ZKFRead of the whole length in one call, ZkFClose; bytes read, 0 on failure.
uint64_t ZkReadWhole(const std::string& name, std::vector<unsigned char>& buffer);
// ZkFOpen, ZKFReads of chunk bytes up to the end, ZkFClose; bytes read.
uint64_t ZkReadChunks(const std::string& name, size_t chunk);
// ZkFDump and ZkFUndump; bytes loaded.
uint64_t ZkDump(const std::string& name);

#endif
