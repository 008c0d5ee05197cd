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

#endif
