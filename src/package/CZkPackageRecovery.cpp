// Finishing a compaction whose final step was interrupted.
#include <cstring>

#include "common/paths.h"
#include "common/platform.h"
#include "package/CZkPackage.h"
#include "package/PackageSpace.h"

// The final step of a compaction writes the new index as "<index>.NEW", then replaces the
// data file by "<data>.NEW", then the index by "<index>.NEW". While "<data>.NEW" is there the
// data file is the old one and so is the right index. Otherwise the waiting index is put in
// place only when it is a complete, valid index of the data file as a compaction leaves it
// and the current index is not: a matching header proves nothing (every default package has
// the same one), and a stray or damaged file must never cost the members of a good index.
// indexPath receives the index to load: the waiting one itself when a read-only open cannot
// put it in place.
bool CZkPackage::RecoverInterruptedCompaction(int mode, std::string* indexPath) {
    *indexPath = m_indexPath;
    const std::string waiting = m_indexPath + ".NEW";
    if (!QueryPathInfo(waiting.c_str(), nullptr, nullptr)) return true;
    if (QueryPathInfo((m_dataPath + ".NEW").c_str(), nullptr, nullptr)) {
        zkplat::RemoveFile(waiting.c_str());  // left behind is harmless: it is checked again
        return true;
    }
    if (!DescribesCompactedData(waiting) || DescribesCompactedData(m_indexPath)) return true;
    if (zkplat::ReplaceFile(waiting.c_str(), m_indexPath.c_str())) return true;
    if (mode != 0) return false;
    *indexPath = waiting;
    return true;
}

// Loads the index at path into the (cleared) object, checks it and forgets it again.
bool CZkPackage::DescribesCompactedData(const std::string& path) {
    bool complete = false;
    bool ok = LoadIndex(path, &complete) && complete && m_free.empty() &&
              m_header.headerSize == kIndexHeaderSize;
    if (ok) {
        FILE* data = zkplat::FileOpen(m_dataPath.c_str(), "rb");
        unsigned char raw[kDataHeaderSize];
        unsigned char expected[kIndexHeaderSize];
        m_header.Encode(expected);
        ok = data && zkplat::FileRead(raw, 1, sizeof raw, data) == sizeof raw &&
             memcmp(raw, expected, kDataHeaderSize) == 0;
        int64_t length = ok ? zkplat::FileLength(data) : -1;
        if (data) zkplat::FileClose(data);
        uint64_t area = 0;
        for (auto at = m_members.First(); m_members.RefAt(at); m_members.Advance(at)) {
            const PackageEntry& entry = m_members.At(m_members.RefAt(at));
            uint64_t packed = 0;
            for (int k = 0; k < entry.blockCount; ++k) packed += entry.blocks[k].storedSize;
            if (packed != entry.packedSize) ok = false;
            area += 11 + MemberIndex::NameLength(entry) +
                    kBlockRecordSize * static_cast<size_t>(entry.blockCount);
        }
        ok = ok && length >= 0 && area == m_header.entryAreaSize &&
             m_members.Count() == m_header.entryCount &&
             IsCompactedLayout(LiveExtents(), static_cast<uint64_t>(length));
    }
    m_members.Clear();
    m_free.clear();
    m_pool.FreeAll();
    m_header.Reset();
    return ok;
}
