// What users run over a mounted tree, each returning the files it met (0 on a failure):
// os.walk with the size of every file, du -s and cp -r.
#ifndef ZKBENCH_TREEWALKS_H
#define ZKBENCH_TREEWALKS_H

#include <cstdint>
#include <string>

// Python's os.walk(top) with os.path.getsize of each file, done the same way: each
// directory listed once (entry types from the listing), then each file's size asked by its
// whole path. bytes receives the sizes' sum.
uint64_t WalkWithSizes(const std::string& top, uint64_t& bytes);
// `du -s top`; files is what a pass is worth when du succeeds.
uint64_t DiskUsage(const std::string& top, uint64_t files);
// `cp -r top destination` (destination must not exist); files as for DiskUsage.
uint64_t CopyTree(const std::string& top, const std::string& destination, uint64_t files);

#endif
