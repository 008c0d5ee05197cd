// Makes every data set of the benchmarks under one root directory:
//   src/   the loose source trees (small files, big member, lookup names, pak sources)
//   base/  the base directory of the library: packages in pkg/, loose files in loose/
//   zip/   the same files as ZIP archives made with "zip -3"
//   game/  the pak game directory: category index, paks, download list
//   work/  output of the build workload
#ifndef ZKBENCH_DATASET_H
#define ZKBENCH_DATASET_H

#include <string>
#include <vector>

#include "Config.h"

struct DataSet {
    std::string root, src, base, zip, game, work;
    std::vector<std::string> smallNames;               // member names, also names in small.zip
    std::vector<std::vector<std::string>> groupNames;  // smallNames cut by thread package
    std::string bigName = "big/big.bin";
    std::string readsName = "sr/reads.bin";
    std::vector<std::string> lookupHits, lookupMisses;
    std::vector<std::string> looseNames;
    std::vector<std::string> mixedNames;               // asked in lower case, stored in mixed case
    std::vector<std::string> mixedPaths;               // the same files' paths as stored
    std::vector<std::string> deepMisses;               // names absent under the deep tree
    std::vector<std::string> deepMixedMisses;          // the same under its mixed-case twin tree
    std::vector<std::string> pakNames;                 // p000.pak ...
    std::vector<std::vector<std::string>> pakFiles;    // names inside each pak
    std::vector<std::string> buildInputs;              // source files of the build workload
    std::vector<std::string> tinyNames;                // the 100-byte members of TinyPackage
    std::vector<std::string> pageNames;                // the 4 KiB members of PagePackage

    // Package names relative to the base directory.
    static std::string SmallPackage() { return "pkg/small"; }
    static std::string BigPackage() { return "pkg/big"; }
    static std::string TinyPackage() { return "pkg/tiny"; }
    static std::string PagePackage() { return "pkg/page"; }
    // A base directory beside base that holds nothing the workloads read: set as the first
    // base directory, every packaged file first costs a failed disk lookup in each.
    std::string otherBase;
    static std::string GroupPackage(int i);
    static std::string LookupPackage(int i);
};

// Builds the data sets; false (with a message) when a step fails. With reuse, a complete
// data set that an earlier run left in the directory is used as it is (for profiling).
bool MakeDataSet(const Config& config, DataSet& data, bool reuse);

// Creates a package (name relative to data.base) from paths relative to the source root,
// which is the current directory.
bool BuildPackage(const std::string& name, const std::vector<std::string>& paths);

#endif
