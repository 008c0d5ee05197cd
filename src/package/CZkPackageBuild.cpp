// Creating packages, adding and removing members, writing the index.

#include <cstring>

#include "common/Codec.h"
#include "common/paths.h"
#include "common/platform.h"
#include "package/CFileHelper.h"
#include "package/CZkPackage.h"

int CZkPackage::CreatePackage(const char* name) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    ClearPackage();
    MakePaths(name);
    if (!OpenDataForChanges(zkplat::WriteMode::kCreate)) {
        ClearPackage();
        return ZKPRESULT_OPENFAILED;
    }
    m_dataUnsynced = true;  // reaches the disk with the first save of the index
    if (!WriteDataHeader(*m_writer) || !m_writer->Flush()) {
        ClearPackage();
        return ZKPRESULT_WRITEFAILED;
    }
    return ZKPRESULT_OK;
}

bool CZkPackage::OpenDataForChanges(zkplat::WriteMode mode) {
    std::unique_ptr<zkplat::WritableFile> file = zkplat::OpenWritable(m_dataPath.c_str(), mode);
    m_writer = file.get();
    m_data = std::move(file);
    return m_data != nullptr;
}

bool CZkPackage::WriteDataHeader(zkplat::WritableFile& file) {
    if (!m_data) return false;
    CMyLock lock(m_cs);
    unsigned char raw[kIndexHeaderSize];
    m_header.Encode(raw);
    return file.Append(raw, kDataHeaderSize);
}

bool CZkPackage::WriteDataHeader(FILE* stream) {
    if (!m_data || !stream) return false;
    CMyLock lock(m_cs);
    unsigned char raw[kIndexHeaderSize];
    m_header.Encode(raw);
    return zkplat::FileWrite(raw, 1, kDataHeaderSize, stream) == kDataHeaderSize;
}

int CZkPackage::AddPath(const char* path) {
    if (!IsValidName(path)) return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    bool isDirectory = false;
    unsigned long size = 0;
    if (!QueryPathInfo(path, &isDirectory, &size)) return ZKPRESULT_OPENFAILED;
    // Sources are opened by the path as given (a case-sensitive file system would not find
    // the lowered form); members are stored under the normalised name.
    ZKPRESULT result;
    if (isDirectory) {
        std::string directory = path;
        if (directory.back() != '/' && directory.back() != '\\') directory += '/';
        result = AddDirectory(directory.c_str());
    } else {
        result = AddOneFile(path, size);
    }
    if (result != ZKPRESULT_OK) return result;
    m_modified = true;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkPackage::AddDirectory(const char* directory) {
    zkplat::DirEntry item;
    zkplat::DirListing* listing = zkplat::ListFirst(directory, &item);
    if (!listing) return ZKPRESULT_COMPRESSFAILED;
    ZKPRESULT result = ZKPRESULT_OK;
    do {
        std::string sub = std::string(directory) + item.name;
        if (item.isDirectory) {
            if (item.name[0] == '.') continue;
            result = AddDirectory((sub + "\\").c_str());
        } else {
            result = AddOneFile(sub.c_str(), item.size);
        }
    } while (result == ZKPRESULT_OK && zkplat::ListNext(listing, &item));
    zkplat::ListClose(listing);
    return result;
}

ZKPRESULT CZkPackage::AddOneFile(const char* path, unsigned long size) {
    return AddMember(path, path, size);
}

int CZkPackage::AddFileAs(const char* path, const char* name) {
    if (!IsValidName(path) || !IsValidName(name) || !IsNameInsideDirectory(name))
        return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    zkplat::FileStatus status;
    if (!zkplat::StatPath(path, true, &status)) return ZKPRESULT_OPENFAILED;
    if (status.kind == zkplat::FileKind::kDirectory) return ZKPRESULT_INVALIDARG;
    // Opening a FIFO or a device would wait for a writer, or read without end.
    if (status.kind != zkplat::FileKind::kRegular) return ZKPRESULT_COMPRESSFAILED;
    ZKPRESULT result = AddMember(path, name, static_cast<unsigned long>(status.size));
    if (result != ZKPRESULT_OK) return result;
    m_modified = true;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkPackage::AddMember(const char* source, const char* member, unsigned long size) {
    // Names of 256 characters or more do not fit the length byte (inside a tree the joined
    // path may also break the name rule).
    if (member && strnlen(member, kMaxPath) > 255) return ZKPRESULT_INVALIDARG;
    if (!IsValidName(member) || !IsValidName(source)) return ZKPRESULT_COMPRESSFAILED;
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(source);
    if (!file) return ZKPRESULT_COMPRESSFAILED;
    CFileHelper sourceFile(file.get(), false);
    CMyLock lock(m_cs);
    // Sizes are 32-bit in the index: a file of 4 GiB or more would be stored cut to its
    // size modulo 2^32 (the size a listing reports), so none of it is stored.
    if (file->Length() > static_cast<int64_t>(kMaxMemberSize)) {
        snprintf(m_lastError, sizeof m_lastError, "file too large, File=[%s]", source);
        return ZKPRESULT_COMPRESSFAILED;
    }
    return StoreMember(source, member, size, BlockFeed{&sourceFile, nullptr, nullptr});
}

int CZkPackage::AddBlocksAs(const char* name, unsigned long size, ZKBLOCKFUNC blocks, void* context) {
    if (!blocks || !IsValidName(name) || !IsNameInsideDirectory(name) || strnlen(name, kMaxPath) > 255)
        return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    CMyLock lock(m_cs);
    if (size > kMaxMemberSize) {
        snprintf(m_lastError, sizeof m_lastError, "file too large, File=[%s]", name);
        return ZKPRESULT_COMPRESSFAILED;
    }
    ZKPRESULT result = StoreMember(name, name, size, BlockFeed{nullptr, blocks, context});
    if (result != ZKPRESULT_OK) return result;
    m_modified = true;
    return ZKPRESULT_OK;
}

int CZkPackage::CompressBlock(const void* data, unsigned long size, void* out, unsigned long* outSize) const {
    if (!data || !out || !outSize || size == 0 || size > kBlockSize) return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    size_t m = *outSize;
    if (zkcodec::Compress(out, &m, data, size, static_cast<int>(m_header.level)) != zkcodec::kOk)
        return ZKPRESULT_COMPRESSFAILED;
    *outSize = static_cast<unsigned long>(m);
    return ZKPRESULT_OK;
}

ZKPRESULT CZkPackage::StoreMember(const char* what, const char* member, unsigned long size,
                                  const BlockFeed& feed) {
    char name[kMaxPath];
    NormalizePath(name, member);
    size_t length = strlen(name);
    MemberIndex::Ref ref = m_members.Create(name, length);
    if (!ref) return ZKPRESULT_COMPRESSFAILED;
    PackageEntry& entry = m_members.At(ref);
    entry.unpackedSize = static_cast<uint32_t>(size);
    entry.blockCount = static_cast<int16_t>((size + kBlockSize - 1) / kBlockSize);
    entry.blocks = static_cast<BlockRecord*>(m_pool.Alloc(entry.blockCount));
    // Spans the blocks took are free again when the add fails: nothing refers to those bytes.
    std::vector<FreeRecord> spans = m_free;
    uint64_t dataLength = m_writer ? m_writer->End() : 0;
    ZKPRESULT result = entry.blockCount > 0 && !entry.blocks ? ZKPRESULT_COMPRESSFAILED
                                                             : WriteBlocks(what, feed, entry);
    if (result != ZKPRESULT_OK) {
        // What the add appended goes too (a full disk gets its space back); the bytes it
        // wrote into reused spans stay, free again and referred to by nothing.
        if (m_writer && dataLength >= kDataHeaderSize) m_writer->Truncate(dataLength);
        m_free.swap(spans);
        m_members.Discard(ref);
        return result;
    }
    ++m_changes;
    // A member being replaced goes only once its successor is written, so that a failed
    // add leaves it in place.
    if (m_members.Find(name, length)) RemoveFileLocked(name);
    return m_members.Attach(ref) ? ZKPRESULT_OK : ZKPRESULT_COMPRESSFAILED;
}

ZKPRESULT CZkPackage::WriteBlocks(const char* what, const BlockFeed& feed, PackageEntry& entry) {
    uint32_t remaining = entry.unpackedSize;
    for (int k = 0; k < entry.blockCount; ++k) {
        // A read-only data file takes no block: the write would fail, and nothing about the
        // package (its spans, what a save must sync) may change on the way.
        if (!m_writer) return ZKPRESULT_COMPRESSFAILED;
        uint32_t slice = remaining < kBlockSize ? remaining : kBlockSize;
        remaining -= slice;
        const void* stored = m_packed;
        size_t m = kPackedCapacity;
        if (feed.source) {
            // A source shorter than its listed size would give an entry whose blocks do not
            // add up to its size.
            if (feed.source->ReadBytes(m_unpacked, slice) != slice) return ZKPRESULT_COMPRESSFAILED;
            int e = zkcodec::Compress(m_packed, &m, m_unpacked, slice, static_cast<int>(m_header.level));
            if (e != zkcodec::kOk) {
                snprintf(m_lastError, sizeof m_lastError, "compress file error, File=[%s],ErrorNo=[%d]",
                         what, e);
                return ZKPRESULT_COMPRESSFAILED;
            }
        } else {
            unsigned long given = 0;
            stored = nullptr;
            if (!feed.blocks(feed.context, k, &stored, &given) || !stored || given == 0 ||
                given > kPackedCapacity)
                return ZKPRESULT_COMPRESSFAILED;
            m = given;
        }
        bool full = false;
        if (!AllocateSpan(m, &full)) {
            if (full) snprintf(m_lastError, sizeof m_lastError, "data file full, File=[%s]", what);
            return ZKPRESULT_COMPRESSFAILED;
        }
        m_dataUnsynced = true;
        if (!m_writer->WriteAt(stored, m, m_writePos) || !m_writer->Flush()) return ZKPRESULT_COMPRESSFAILED;
        entry.blocks[k] = BlockRecord{static_cast<uint32_t>(m), slice, m_writePos};
        entry.packedSize += static_cast<uint32_t>(m);
        ++entry.written;
    }
    return ZKPRESULT_OK;
}

// Offsets are 32-bit and read back as signed positions, so the data file never grows past
// 2 GiB; the limit is checked before the chosen span is cut, in 64 bits.
bool CZkPackage::AllocateSpan(unsigned long size, bool* full) {
    *full = false;
    if (!m_writer) return false;
    size_t best = m_free.size();
    for (size_t i = 0; i < m_free.size(); ++i) {
        const FreeRecord& span = m_free[i];
        if (span.reusable && span.size >= size && (best == m_free.size() || span.size < m_free[best].size))
            best = i;
    }
    if (best < m_free.size()) {
        FreeRecord& span = m_free[best];
        if (static_cast<uint64_t>(span.offset) + size > kMaxDataFileSize) {
            *full = true;
            return false;
        }
        m_writePos = span.offset;
        if (span.size > size) {
            span.offset += static_cast<uint32_t>(size);
            span.size -= static_cast<uint32_t>(size);
        } else {
            m_free.erase(m_free.begin() + static_cast<long>(best));
        }
        return true;
    }
    uint64_t position = m_writer->End();
    if (position + size > kMaxDataFileSize) {
        *full = true;
        return false;
    }
    m_writePos = static_cast<uint32_t>(position);
    return true;
}

int CZkPackage::RemoveFile(const char* name) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    CMyLock lock(m_cs);
    return RemoveFileLocked(normal);
}

int CZkPackage::RemoveFileLocked(const char* normal) {
    size_t length = strlen(normal);
    MemberIndex::Ref ref = m_members.Find(normal, length);
    if (!ref) return ZKPRESULT_NOTFOUND;
    m_modified = true;
    ++m_changes;
    const PackageEntry& entry = m_members.At(ref);
    // Not reusable until an index that no longer references these blocks is on disk.
    for (int k = 0; k < entry.blockCount; ++k)
        m_free.push_back(FreeRecord{entry.blocks[k].storedSize, entry.blocks[k].offset, false});
    m_members.Remove(normal, length);
    return ZKPRESULT_OK;
}

int CZkPackage::SaveIndex() { return WriteIndex() ? ZKPRESULT_OK : ZKPRESULT_WRITEFAILED; }

// The index is written beside itself and takes the old one's place in one step only when
// complete, so a failed write never leaves a cut-short index. A save is durable: the blocks
// the index names and the index itself are synced before the index is put in place, and
// the replace is on the disk before the save reports success.
bool CZkPackage::WriteIndex() {
    if (m_indexPath.empty()) return false;  // nothing open
    if (m_dataUnsynced) {
        if (!m_writer || !m_writer->Sync()) return false;
        m_dataUnsynced = false;
    }
    std::string temporary = m_indexPath + ".tmp";
    // An index left waiting by a compaction whose final step did not finish is the one that
    // describes the data file, and the next open puts it in place. The new index takes its
    // place first, so that a failure or a crash at any point leaves a right index waiting.
    std::string waiting = m_indexPath + ".NEW";
    bool hasWaiting = QueryPathInfo(waiting.c_str(), nullptr, nullptr);
    if (!WriteIndexFile(temporary, nullptr) ||
        !zkplat::ReplaceFile(temporary.c_str(), (hasWaiting ? waiting : m_indexPath).c_str())) {
        zkplat::RemoveFile(temporary.c_str());
        return false;
    }
    if (hasWaiting && !zkplat::ReplaceFile(waiting.c_str(), m_indexPath.c_str())) return false;
    m_modified = false;
    m_followsWaiting = false;
    for (FreeRecord& span : m_free) span.reusable = true;
    return true;
}

bool CZkPackage::WriteIndexFile(const std::string& path, const std::vector<uint32_t>* newOffsets) {
    std::unique_ptr<zkplat::WritableFile> file = zkplat::OpenWritable(path.c_str(), zkplat::WriteMode::kCreate);
    if (!file) return false;
    PackageHeader header = m_header;
    header.headerSize = kIndexHeaderSize;
    header.entryCount = static_cast<uint32_t>(m_members.Count());
    header.entryAreaSize = 0;
    header.freeCount = newOffsets ? 0 : static_cast<uint32_t>(m_free.size());
    unsigned char raw[kIndexHeaderSize];
    header.Encode(raw);
    // The records gather in the writer's buffer and reach the file in a few large writes;
    // the sync at the end makes the save durable, and the temporary name keeps a cut-short
    // write from ever standing as the index.
    bool ok = file->Append(raw, sizeof raw);
    size_t next = 0;
    for (auto at = m_members.First(); ok && m_members.RefAt(at); m_members.Advance(at)) {
        const PackageEntry& entry = m_members.At(m_members.RefAt(at));
        unsigned char length = entry.nameLength;
        unsigned char fixed[kEntryFixedSize];
        entry.EncodeFixed(fixed);
        ok = file->Append(&length, 1) && file->Append(MemberIndex::NameOf(entry), length) &&
             file->Append(fixed, sizeof fixed);
        for (int k = 0; ok && k < entry.blockCount; ++k) {
            BlockRecord block = entry.blocks[k];
            if (newOffsets) block.offset = (*newOffsets)[next++];
            unsigned char record[kBlockRecordSize];
            block.Encode(record);
            ok = file->Append(record, sizeof record);
        }
        header.entryAreaSize += static_cast<uint32_t>(EntryRecordSize(length, static_cast<size_t>(entry.blockCount)));
    }
    for (size_t i = 0; ok && !newOffsets && i < m_free.size(); ++i) {
        unsigned char record[kFreeRecordSize];
        m_free[i].Encode(record);
        ok = file->Append(record, sizeof record);
    }
    header.Encode(raw);
    ok = ok && file->WriteAt(raw, sizeof raw, 0) && file->Sync();
    if (!file->Close()) ok = false;
    if (!ok) zkplat::RemoveFile(path.c_str());
    return ok;
}
