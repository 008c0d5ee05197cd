// Step-by-step compaction of the data file through "<data path>.NEW".
#include "common/paths.h"
#include "common/platform.h"
#include "package/CZkPackage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void CZkPackage::ResetCompaction() {
    m_compact.file.reset();
    m_compact.cursor.clear();
    m_compact.counter = 0;
    m_compact.changes = 0;
    m_compact.inDataOrder = false;
    m_compact.plan.clear();
    m_compact.offsets.clear();
}

int CZkPackage::CompactStep(unsigned long* progress, char* currentName) {
    if (!m_compact.file) {
        int begun = BeginCompaction(false);
        if (begun != ZKPRESULT_OK) return begun;
    } else if (m_compact.inDataOrder) {
        return ZKPRESULT_INVALIDARG;  // the compaction under way keeps the data file's order
    }
    return CompactNextMember(progress, currentName);
}

int CZkPackage::CompactStepInDataOrder(unsigned long* progress, char* currentName) {
    if (!m_compact.file) {
        int begun = BeginCompaction(true);
        if (begun != ZKPRESULT_OK) return begun;
    } else if (!m_compact.inDataOrder) {
        return ZKPRESULT_INVALIDARG;  // the compaction under way copies in name order
    }
    return CompactNextMember(progress, currentName);
}

int CZkPackage::BeginCompaction(bool inDataOrder) {
    if (!m_data) return ZKPRESULT_NOTOPEN;
    // The index this object follows may still wait as "<index>.NEW" (a final step or
    // the open could not put it in place); a "<data>.NEW" beside it would make the next
    // open drop it, so it is put in place first. A stray file there is left alone: the
    // next open drops it.
    if (m_followsWaiting && QueryPathInfo((m_indexPath + ".NEW").c_str(), nullptr, nullptr) &&
        !WriteIndex())
        return ZKPRESULT_WRITEFAILED;
    ResetCompaction();
    m_compact.file = zkplat::OpenWritable((m_dataPath + ".NEW").c_str(), zkplat::WriteMode::kCreate);
    if (!m_compact.file) return ZKPRESULT_OPENFAILED;
    if (!WriteDataHeader(*m_compact.file)) return AbandonCompaction(ZKPRESULT_WRITEFAILED);
    m_compact.changes = m_changes;
    m_compact.inDataOrder = inDataOrder;
    if (!inDataOrder) return ZKPRESULT_OK;
    // Members without blocks have no place in the data file: they go first. Ties (blocks
    // that damaged records share) keep the name order.
    struct Planned {
        uint64_t offset;
        size_t member;
    };
    std::vector<Planned> order;
    std::vector<std::pair<std::string, size_t>> byName;
    size_t blocks = 0;
    for (auto at = m_members.First(); m_members.RefAt(at); m_members.Advance(at)) {
        const PackageEntry& entry = m_members.At(m_members.RefAt(at));
        order.push_back(Planned{entry.blockCount > 0 ? entry.blocks[0].offset + uint64_t{1} : 0,
                                byName.size()});
        byName.emplace_back(std::string(MemberIndex::NameOf(entry), entry.nameLength), blocks);
        blocks += static_cast<size_t>(entry.blockCount);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Planned& a, const Planned& b) { return a.offset < b.offset; });
    m_compact.plan.reserve(order.size());
    for (const Planned& planned : order) m_compact.plan.push_back(std::move(byName[planned.member]));
    m_compact.offsets.assign(blocks, 0);
    return ZKPRESULT_OK;
}

int CZkPackage::CompactNextMember(unsigned long* progress, char* currentName) {
    // A member was added, replaced or removed since the compaction began: the copies
    // made so far no longer match the members.
    if (m_changes != m_compact.changes) return AbandonCompaction(ZKPRESULT_WRITEFAILED);
    MemberIndex::Ref ref = 0;
    size_t firstBlock = m_compact.offsets.size();
    if (!m_compact.inDataOrder) {
        ref = m_members.RefAt(m_compact.counter == 0
                                  ? m_members.First()
                                  : m_members.UpperBound(m_compact.cursor.data(), m_compact.cursor.size()));
        if (!ref) return FinishCompaction();
        const PackageEntry& entry = m_members.At(ref);
        m_compact.cursor.assign(MemberIndex::NameOf(entry), entry.nameLength);
        m_compact.offsets.resize(firstBlock + static_cast<size_t>(entry.blockCount));
    } else {
        if (m_compact.counter >= m_compact.plan.size()) return FinishCompaction();
        const auto& planned = m_compact.plan[m_compact.counter];
        m_compact.cursor = planned.first;
        firstBlock = planned.second;
        ref = m_members.Find(m_compact.cursor.data(), m_compact.cursor.size());
        if (!ref || firstBlock + static_cast<size_t>(m_members.At(ref).blockCount) > m_compact.offsets.size())
            return AbandonCompaction(ZKPRESULT_WRITEFAILED);
    }
    if (currentName) {
        strncpy(currentName, m_compact.cursor.c_str(), kMaxPath - 1);
        currentName[kMaxPath - 1] = '\0';
    }
    ZKPRESULT result = CompactCopy(m_members.At(ref), m_compact.offsets.data() + firstBlock);
    if (result != ZKPRESULT_OK) return AbandonCompaction(result);
    if (progress) *progress = static_cast<unsigned long>(m_compact.counter) * 100 / m_members.Count();
    ++m_compact.counter;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkPackage::CompactCopy(const PackageEntry& entry, uint32_t* offsets) {
    if (!m_data) return ZKPRESULT_READFAILED;
    CMyLock lock(m_cs);  // the package's block buffer
    for (int k = 0; k < entry.blockCount; ++k) {
        const BlockRecord& block = entry.blocks[k];
        // The stored bytes are copied as they are.
        if (ReadStored(block, m_packed) != ZKPRESULT_OK) return ZKPRESULT_READFAILED;
        uint64_t position = m_compact.file->End();
        // Offsets are 32-bit: blocks that several damaged records share are copied once for
        // each, and a copy must not end past the limit of any data file.
        if (position + block.storedSize > kMaxDataFileSize ||
            !m_compact.file->Append(m_packed, block.storedSize) || !m_compact.file->Flush())
            return ZKPRESULT_WRITEFAILED;
        offsets[k] = static_cast<uint32_t>(position);
    }
    return ZKPRESULT_OK;
}

// The entries still hold their old offsets, so dropping the new files restores everything.
ZKPRESULT CZkPackage::AbandonCompaction(ZKPRESULT result) {
    int error = errno;  // the failure's reason, for the caller; the clean-up keeps it
    ResetCompaction();
    // The index first: "<index>.NEW" left alone would tell the next open that the data file
    // had been replaced.
    zkplat::RemoveFile((m_indexPath + ".NEW").c_str());
    zkplat::RemoveFile((m_dataPath + ".NEW").c_str());
    errno = error;
    return result;
}

// Crash-safe order: the complete new index waits as "<index>.NEW", then the data file and
// then the index are each replaced in one step; OpenPackage finishes or undoes an
// interrupted run from which of the ".NEW" files are left. Power-cut-safe too: the copied
// blocks and the new index are synced before the index is waiting, the waiting index is
// on the disk before the data file is replaced, and each replace is on the disk before the
// next step.
ZKPRESULT CZkPackage::FinishCompaction() {
    std::string newData = m_dataPath + ".NEW";
    std::string newIndex = m_indexPath + ".NEW";
    bool closed = m_compact.file->Sync();
    if (!m_compact.file->Close()) closed = false;
    m_compact.file.reset();
    std::vector<uint32_t> offsets = std::move(m_compact.offsets);
    ResetCompaction();
    size_t blocks = 0;
    for (auto at = m_members.First(); m_members.RefAt(at); m_members.Advance(at))
        blocks += static_cast<size_t>(m_members.At(m_members.RefAt(at)).blockCount);
    if (!closed || blocks != offsets.size() || !WriteIndexFile(newIndex, &offsets) ||
        !zkplat::SyncParentDirectory(newIndex.c_str()))
        return AbandonCompaction(ZKPRESULT_WRITEFAILED);
    m_data.reset();
    m_writer = nullptr;
    if (!zkplat::RenameOver(newData.c_str(), m_dataPath.c_str())) {
        AbandonCompaction(ZKPRESULT_WRITEFAILED);
        return OpenDataForChanges(zkplat::WriteMode::kUpdate) ? ZKPRESULT_WRITEFAILED : ZKPRESULT_OPENFAILED;
    }
    m_dataUnsynced = false;  // the old file's unsynced bytes went with it
    // The data file is the new one now: the entries follow it whatever comes next.
    size_t next = 0;
    for (auto at = m_members.First(); m_members.RefAt(at); m_members.Advance(at)) {
        PackageEntry& entry = m_members.At(m_members.RefAt(at));
        for (int k = 0; k < entry.blockCount; ++k) entry.blocks[k].offset = offsets[next++];
    }
    m_free.clear();
    // Until the data file's replace is on the disk the index must wait beside it.
    bool indexReplaced = zkplat::SyncParentDirectory(m_dataPath.c_str()) &&
                         zkplat::ReplaceFile(newIndex.c_str(), m_indexPath.c_str());
    m_modified = !indexReplaced;  // the index on disk may still be the old one
    m_followsWaiting = !indexReplaced;
    if (!OpenDataForChanges(zkplat::WriteMode::kUpdate)) return ZKPRESULT_OPENFAILED;
    return indexReplaced ? ZKPRESULT_FINISHED : ZKPRESULT_WRITEFAILED;
}
