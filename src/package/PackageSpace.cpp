/*
 * Judges byte ranges of the data file: whether live blocks are sound, which free spans may be
 * reused, how many bytes back a set of blocks and whether blocks fill the file exactly. Extents
 * are half-open, from begin up to but not including end, and 64-bit, so a 32-bit offset plus size
 * cannot wrap. Most checks sort the extents by start, after which comparing neighbours is enough.
 * The functions share no state, and only DropUnsafeSpans changes its caller's data.
 */
#include "package/PackageSpace.h"

#include <algorithm>

#include "common/Codec.h"

namespace {
// Sorted by start, empty extents left out, overlapping and touching ones merged.
std::vector<FileExtent> Merged(std::vector<FileExtent> extents) {
    extents.erase(std::remove_if(extents.begin(), extents.end(),
                                 [](const FileExtent& e) { return e.end <= e.begin; }),
                  extents.end());
    std::sort(extents.begin(), extents.end(),
              [](const FileExtent& a, const FileExtent& b) { return a.begin < b.begin; });
    std::vector<FileExtent> merged;
    for (const FileExtent& e : extents) {
        // Touching counts: 32-40 and 40-50 become 32-50. The max keeps an extent lying inside the
        // previous one from shortening it.
        if (!merged.empty() && e.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, e.end);
        else
            merged.push_back(e);
    }
    return merged;
}

// Whether e overlaps any extent of merged (sorted, disjoint).
bool Overlaps(const std::vector<FileExtent>& merged, const FileExtent& e) {
    // Disjoint extents sorted by start are also sorted by end, so the first one ending after
    // e.begin is the only one that needs testing: if it starts at or after e.end, so do those
    // behind it.
    auto it = std::upper_bound(merged.begin(), merged.end(), e.begin,
                               [](uint64_t at, const FileExtent& m) { return at < m.end; });
    return it != merged.end() && it->begin < e.end;
}
}  // namespace

bool LiveBlocksDamaged(std::vector<FileExtent> live, uint64_t dataLength) {
    live.erase(std::remove_if(live.begin(), live.end(),
                              [](const FileExtent& e) { return e.end <= e.begin; }),
               live.end());
    std::sort(live.begin(), live.end(),
              [](const FileExtent& a, const FileExtent& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < live.size(); ++i) {
        if (live[i].begin < kDataHeaderSize || live[i].end > dataLength) return true;
        // Checking the previous extent is enough, since every pair before it has passed and the
        // ends therefore ascend. Touching blocks pass; two blocks sharing a byte do not.
        if (i > 0 && live[i].begin < live[i - 1].end) return true;
    }
    return false;
}

size_t DropUnsafeSpans(std::vector<FreeRecord>& spans, std::vector<FileExtent> live,
                       uint64_t dataLength) {
    const std::vector<FileExtent> taken = Merged(std::move(live));
    std::vector<bool> keep(spans.size(), false);
    std::vector<size_t> order;  // spans that pass on their own, by start (then list order)
    for (size_t i = 0; i < spans.size(); ++i) {
        // Widened before adding, so a span near the 32-bit limit gets its true end and fails the
        // length test instead of wrapping to a small one.
        FileExtent e{spans[i].offset, static_cast<uint64_t>(spans[i].offset) + spans[i].size};
        if (spans[i].size != 0 && e.begin >= kDataHeaderSize && e.end <= dataLength &&
            !Overlaps(taken, e))
            order.push_back(i);
    }
    // Stable, so of two spans with the same start the one listed earlier is kept.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return spans[a].offset < spans[b].offset; });
    // Of spans that overlap one another only the first by start stays.
    uint64_t keptEnd = 0;
    for (size_t i : order) {
        // Only kept spans move keptEnd. With 100-150, 120-130 and 150-170, the second is dropped
        // and the third stays, as it starts exactly at 150.
        if (spans[i].offset < keptEnd) continue;
        keep[i] = true;
        keptEnd = static_cast<uint64_t>(spans[i].offset) + spans[i].size;
    }
    std::vector<FreeRecord> safe;
    // Walking the original indexes keeps the survivors in their list order, not in order of start.
    for (size_t i = 0; i < spans.size(); ++i)
        if (keep[i]) safe.push_back(spans[i]);
    size_t dropped = spans.size() - safe.size();
    spans.swap(safe);
    return dropped;
}

uint64_t CoveredBytes(std::vector<FileExtent> extents, uint64_t dataLength) {
    // An extent that starts past the end of the file now ends at or before its begin, and Merged
    // drops it as empty, so the subtraction below cannot underflow.
    for (FileExtent& e : extents) e.end = std::min(e.end, dataLength);
    uint64_t covered = 0;
    for (const FileExtent& e : Merged(std::move(extents))) covered += e.end - e.begin;
    return covered;
}

uint64_t BackedSize(const BlockRecord* blocks, size_t count, uint64_t dataLength) {
    std::vector<FileExtent> extents;
    for (size_t k = 0; k < count; ++k) extents.push_back(ExtentOf(blocks[k]));
    // Blocks that name the same stored bytes count once, so repeating a record does not raise the
    // result.
    return zkcodec::MaxInflatedSize(CoveredBytes(std::move(extents), dataLength));
}

// Takes the extents in the order given: each must start where the one before ended. With no
// blocks, only a file of just the 32-byte header passes.
bool IsCompactedLayout(const std::vector<FileExtent>& blocks, uint64_t dataLength) {
    uint64_t at = kDataHeaderSize;
    for (const FileExtent& e : blocks) {
        if (e.begin != at) return false;
        at = e.end;
    }
    return at == dataLength;
}

bool TilesDataFile(std::vector<FileExtent> blocks, uint64_t dataLength) {
    std::sort(blocks.begin(), blocks.end(), [](const FileExtent& a, const FileExtent& b) {
        // The tie on end puts an empty extent first: 32-32 then 32-50 passes, while the reverse
        // would expect 50 and find 32.
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return IsCompactedLayout(blocks, dataLength);
}

bool DescribesWholeDataFile(const IndexShape& shape, uint64_t dataLength, BlockOrder order) {
    if (!shape.complete || !shape.recordsAgree || !shape.headerMatchesData || shape.freeRecords != 0)
        return false;
    // Name order tests the blocks as the shape lists them; otherwise a sorted copy is tested, so
    // any arrangement without gaps or overlaps passes.
    return order == BlockOrder::kNameOrder ? IsCompactedLayout(shape.blocks, dataLength)
                                           : TilesDataFile(shape.blocks, dataLength);
}

WaitingIndexFate FateOfWaitingIndex(bool waitingExists, bool dataCopyExists, bool waitingDescribes,
                                    bool currentDescribes) {
    if (!waitingExists) return WaitingIndexFate::kNone;
    // Tested before the descriptions, so a data copy decides the matter whatever either index
    // describes.
    if (dataCopyExists) return WaitingIndexFate::kRemoved;
    // The waiting index wins only when it alone describes the data file; if both do, the current
    // one stays.
    if (!waitingDescribes || currentDescribes) return WaitingIndexFate::kLeftAside;
    return WaitingIndexFate::kTakesPlace;
}
