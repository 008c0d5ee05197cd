// Finishing a compaction, or the replace of a whole package, whose final step was
// interrupted.
#include <cstring>

#include "common/paths.h"
#include "common/platform.h"
#include "package/CZkPackage.h"
#include "package/PackageSpace.h"

// The final step of a compaction writes the new index as "<index>.NEW", then replaces the
// data file by "<data>.NEW", then the index by "<index>.NEW"; zkpack's create replaces a
// whole package the same way. What the open does with the waiting index is decided by
// FateOfWaitingIndex: a matching header proves nothing (every default package has the same
// one), and a stray or damaged file must never cost the members of a good index.
// indexPath receives the index to load: the waiting one itself when a read-only open cannot
// put it in place.
bool CZkPackage::RecoverInterruptedCompaction(int mode, std::string* indexPath) {
    *indexPath = m_indexPath;
    const std::string waiting = m_indexPath + ".NEW";
    const bool waitingExists = QueryPathInfo(waiting.c_str(), nullptr, nullptr);
    const bool dataCopyExists =
        waitingExists && QueryPathInfo((m_dataPath + ".NEW").c_str(), nullptr, nullptr);
    const bool decides = waitingExists && !dataCopyExists;
    const bool waitingDescribes = decides && DescribesWholeData(waiting, BlockOrder::kAnyOrder);
    const bool currentDescribes =
        waitingDescribes && DescribesWholeData(m_indexPath, BlockOrder::kNameOrder);
    switch (FateOfWaitingIndex(waitingExists, dataCopyExists, waitingDescribes, currentDescribes)) {
    case WaitingIndexFate::kNone:
    case WaitingIndexFate::kLeftAside:
        return true;
    case WaitingIndexFate::kRemoved:
        zkplat::RemoveFile(waiting.c_str());  // left behind is harmless: it is checked again
        return true;
    case WaitingIndexFate::kTakesPlace:
        break;
    }
    if (zkplat::ReplaceFile(waiting.c_str(), m_indexPath.c_str())) return true;
    if (mode != 0) return false;
    *indexPath = waiting;
    return true;
}

// Loads the index at path into the (cleared) object, checks it against the data file and
// forgets it again.
bool CZkPackage::DescribesWholeData(const std::string& path, BlockOrder order) {
    IndexShape shape;
    IndexParse parse;
    int64_t length = -1;
    if (LoadIndex(path, &parse)) {
        shape.complete = parse.complete && !parse.trailing;
        shape.freeRecords = m_free.size();
        std::unique_ptr<zkplat::ReadOnlyFile> data = zkplat::OpenReadOnly(m_dataPath.c_str());
        unsigned char raw[kDataHeaderSize];
        unsigned char expected[kIndexHeaderSize];
        m_header.Encode(expected);
        shape.headerMatchesData = data && data->ReadAt(raw, sizeof raw, 0) == sizeof raw &&
                                  memcmp(raw, expected, kDataHeaderSize) == 0;
        length = data ? data->Length() : -1;
        // A name listed twice leaves fewer members than entries.
        shape.recordsAgree = parse.recordsAgree && m_members.Count() == m_header.entryCount;
        shape.blocks = LiveExtents();
    }
    m_members.Clear();
    m_free.clear();
    m_pool.FreeAll();
    m_header.Reset();
    return length >= 0 && DescribesWholeDataFile(shape, static_cast<uint64_t>(length), order);
}
