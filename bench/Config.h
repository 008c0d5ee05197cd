// Sizes of the data sets and number of rounds, full or quick.
#ifndef ZKBENCH_CONFIG_H
#define ZKBENCH_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <string>

struct Config {
    bool quick = false;
    int rounds = 5;          // timed rounds of the quick workloads
    int slowRounds = 3;      // timed rounds of build
    size_t bigBytes = 64u << 20;
    int smallFiles = 20000;  // 1 to 16 KiB each
    size_t readsBytes = 4u << 20;
    int lookupPackages = 16;
    int lookupMembers = 5000;
    int looseFiles = 2000;   // 4 KiB each
    int paks = 200;
    int filesPerPak = 50;
    int threads = 8;         // cores, at most 8
    int threadGroups = 8;    // the small files are cut into this many packages
    int tinyMembers = 16000; // of 100 bytes, in one package
    int pageMembers = 8000;  // of 4 KiB, in one package
    uint64_t seed = 20100511;
    std::string root;        // where the data sets are made

    void MakeQuick();
};

#endif
