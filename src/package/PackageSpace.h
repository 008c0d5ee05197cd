// Checks of where an index says bytes lie in the data file. Free spans are handed out for
// writing, so a span that is not plainly free (over the data header, a live block, another
// span, or past the end of the file) is dropped: its bytes are lost until a compaction, never
// written over. Live blocks that overlap each other, the header or the end of the file mark a
// package that must not be changed. All arithmetic is 64-bit, so no record can wrap.
#ifndef ZK_PACKAGE_PACKAGESPACE_H
#define ZK_PACKAGE_PACKAGESPACE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/PackageFormat.h"

// Bytes [begin, end) of the data file.
struct FileExtent {
    uint64_t begin;
    uint64_t end;
};

inline FileExtent ExtentOf(const BlockRecord& block) {
    return FileExtent{block.offset, static_cast<uint64_t>(block.offset) + block.storedSize};
}

// True when the live blocks overlap each other or the data header, or run past dataLength.
bool LiveBlocksDamaged(std::vector<FileExtent> live, uint64_t dataLength);

// Drops from spans every span that is empty, overlaps the data header or a live block, or runs
// past dataLength, and of spans that overlap one another all but the first by offset; the
// others keep their order. Returns the number dropped.
size_t DropUnsafeSpans(std::vector<FreeRecord>& spans, std::vector<FileExtent> live,
                       uint64_t dataLength);

// Bytes of the data file (below dataLength) that the extents cover, each byte once.
uint64_t CoveredBytes(std::vector<FileExtent> extents, uint64_t dataLength);

// The largest member size that count blocks can back: what the bytes they occupy in the data
// file (below dataLength, each byte once) can inflate to.
uint64_t BackedSize(const BlockRecord* blocks, size_t count, uint64_t dataLength);

// True when blocks (members in name order, each member's blocks in order) lie back to back
// from the data header and end exactly at dataLength: the data file as a compaction leaves it.
bool IsCompactedLayout(const std::vector<FileExtent>& blocks, uint64_t dataLength);
// True when blocks, taken in any order, cover the data file after its header exactly once:
// the data file as a fresh build leaves it (members in the order they were added).
bool TilesDataFile(std::vector<FileExtent> blocks, uint64_t dataLength);

// What the check of a waiting or current index needs to know of one index file.
struct IndexShape {
    bool complete = false;       // every record read, and nothing after the free records
    bool recordsAgree = false;   // header size 48, entry count and entry area size as the
                                 // records are, each member's packed size the sum of its blocks
    bool headerMatchesData = false;  // the data file begins with the index header's 32 bytes
    size_t freeRecords = 0;
    std::vector<FileExtent> blocks;  // members in name order, each member's blocks in order
};
// In which order an index's blocks must lie to describe the whole data file.
enum class BlockOrder {
    kNameOrder,  // as a compaction writes them
    kAnyOrder,   // as a compaction or a fresh build writes them
};
// Whether the index is a complete index of a data file of dataLength bytes that holds
// nothing but its blocks.
bool DescribesWholeDataFile(const IndexShape& shape, uint64_t dataLength, BlockOrder order);

// What opening a package does with "<index>.NEW", a waiting index that the final step of a
// compaction (or the replace of a whole package) writes before it puts the data file in
// place, from which files are there and what they describe.
enum class WaitingIndexFate {
    kNone,         // there is none
    kRemoved,      // "<data>.NEW" is there too: the data file is still the old one, and so
                   // is the right index; the waiting one is removed
    kLeftAside,    // it does not describe the whole data file (in any order), or the current
                   // index does (in name order): it is stray or damaged and is left alone
    kTakesPlace,   // it describes the data file and the current index does not: it is the
                   // right one and takes the current one's place
};
// currentDescribes: the current index describes the whole data file in name order, which
// a compaction that rewrote it in place would leave. Not in any order: the index of a fresh
// build (in the order its files were added) also describes the data file its compaction
// writes, whenever both hold the same bytes.
WaitingIndexFate FateOfWaitingIndex(bool waitingExists, bool dataCopyExists, bool waitingDescribes,
                                    bool currentDescribes);

#endif
