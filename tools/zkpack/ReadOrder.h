// The order in which a game reads its files, as ZkFRecordReads and `mount --record` write
// it: member names, one a line. create and add lay members out in it; stat says how much of
// it a package's data file would read front to back.
#ifndef ZKPACK_READORDER_H
#define ZKPACK_READORDER_H

#include <string>
#include <unordered_map>
#include <vector>

#include "PackageScan.h"
#include "SourceTree.h"

struct ReadOrder {
    std::string path;                // the list file, for messages
    std::vector<std::string> names;  // normalised, each once, in the order of its first line
    std::unordered_map<std::string, size_t> position;  // name -> its index in names
};

// Reads the list (lines as --files-from reads them); false with the failure printed.
bool LoadReadOrder(const std::string& path, ReadOrder& order);

// Puts the files that the list names first, in the list's order, and the others after
// them in the order they had. A listed name that no file has is warned about once.
void ApplyReadOrder(const ReadOrder& order, std::vector<SourceFile>& files);

// How a package's data file serves a read in the list's order. A step goes from the end
// of one listed member's last block to the start of the next listed member's first block
// (members the package does not hold, and empty ones, which have no block, are passed
// over): in sequence when the two meet, else a skip forward or a seek backward.
struct OrderReading {
    uint64_t names = 0;       // names in the list
    uint64_t held = 0;        // of them, members of the package
    uint64_t steps = 0;
    uint64_t inSequence = 0;  // steps to the very next byte
    uint64_t skips = 0;       // steps forward past other bytes
    uint64_t skipped = 0;     // bytes passed over by them
    uint64_t backward = 0;    // steps back to an earlier offset
    uint64_t backwardBytes = 0;  // how far back they go, in all
    uint64_t bytes = 0;       // stored bytes of the listed members' blocks
};
OrderReading MeasureReadOrder(const ReadOrder& order, const PackageScan& scan);

#endif
