// The fuzz targets: each one feeds one input to one reader of the library through files in
// a directory, reads back everything the reader accepted, and checks that the reader's
// answers agree with each other. The same bodies run in libFuzzer programs (fuzz build)
// and in the test suite, which replays the seeds and the inputs of earlier findings.
#ifndef ZK_TESTS_FUZZ_FUZZTARGETS_H
#define ZK_TESTS_FUZZ_FUZZTARGETS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzOutcome {
    bool consistent = true;
    std::string fault;       // the first contradiction found
    unsigned itemsRead = 0;  // members or files that read back whole

    void Contradiction(const std::string& why) {
        if (consistent) fault = why;
        consistent = false;
    }
};

// dir is an existing directory the target may fill; it is the current directory too.
using FuzzBody = FuzzOutcome (*)(const std::string& dir, const uint8_t* data, size_t size);

// Input: a package (fuzz/PackageInput.h).
FuzzOutcome FuzzPackage(const std::string& dir, const uint8_t* data, size_t size);
// Input: as FuzzPackage; the package is changed (removes, adds, saves, compaction steps).
FuzzOutcome FuzzPackageWrite(const std::string& dir, const uint8_t* data, size_t size);
// Input: as FuzzPackage; the package is read through the file API.
FuzzOutcome FuzzPackageSet(const std::string& dir, const uint8_t* data, size_t size);
// Input: a data pack file.
FuzzOutcome FuzzDataPack(const std::string& dir, const uint8_t* data, size_t size);
// Input: the category index file.
FuzzOutcome FuzzPakIndex(const std::string& dir, const uint8_t* data, size_t size);
// Input: the download list of a game directory whose index and paks are valid.
FuzzOutcome FuzzDownloadList(const std::string& dir, const uint8_t* data, size_t size);

// Small valid inputs of each target, made with the library's own writers.
std::vector<std::string> PackageSeeds();
std::vector<std::string> DataPackSeeds();
std::vector<std::string> PakIndexSeeds();
std::vector<std::string> DownloadListSeeds();

// The paks of the download-list target's game directory: pak name -> (file name -> bytes).
struct FuzzPak {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
};
const std::vector<FuzzPak>& DownloadListGamePaks();

struct FuzzTarget {
    const char* name;  // also the directory of its seeds, corpus and regressions
    FuzzBody body;
    std::vector<std::string> (*seeds)();
};

inline std::vector<FuzzTarget> AllFuzzTargets() {
    return {{"package", FuzzPackage, PackageSeeds},
            {"package_write", FuzzPackageWrite, PackageSeeds},
            {"packageset", FuzzPackageSet, PackageSeeds},
            {"datapack", FuzzDataPack, DataPackSeeds},
            {"pakindex", FuzzPakIndex, PakIndexSeeds},
            {"downloadlist", FuzzDownloadList, DownloadListSeeds}};
}

#endif
